// Runs a piece of a test in a forked child and brings back a small number
// (an error number, 0 for none) through the child's exit status.
//
// Permission bits do not stop root, so tests of refused access run their
// body as the unprivileged user and group 65534 ("nobody"): RunAsNobody
// drops to that user first when the tests run as root (and skips the drop
// when they run as an ordinary user already). The child never returns into
// the test: it ends with _exit, so no destructor of the parent's objects
// (a temporary directory, say) runs twice.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/pc/dos_error.h"

namespace dov::testing {

inline constexpr int kChildCrashed = 250;
inline constexpr int kChildThrew = 251;
inline constexpr int kCannotDrop = 252;

// The DOS error number a call raises; 0 when it raises none.
inline int ErrorNumberOf(const std::function<void()>& call) {
  try {
    call();
    return 0;
  } catch (const DosError& error) {
    return error.number();
  }
}

// Runs body in a forked child; its result (0 to 249), or kChildCrashed,
// kChildThrew, kCannotDrop.
inline int RunInChild(const std::function<int()>& body, bool dropToNobody = false) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) return kChildCrashed;
  if (pid == 0) {
    if (dropToNobody && geteuid() == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
        _exit(kCannotDrop);
    }
    int result = kChildThrew;
    try {
      result = body();
    } catch (...) {
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(result);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return kChildCrashed;
  return WEXITSTATUS(status);
}

// RunInChild as user 65534; nullopt when the child could not become that
// user (the caller skips the test then).
inline std::optional<int> RunAsNobody(const std::function<int()>& body) {
  const int result = RunInChild(body, true);
  if (result == kCannotDrop) return std::nullopt;
  return result;
}

// Every folder below (and including) root open to everyone, every file
// readable and writable by everyone, so that user 65534 can work there.
inline void OpenToEveryone(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  fs::permissions(root, fs::perms::all);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_symlink()) continue;
    fs::permissions(entry.path(), entry.is_directory() ? fs::perms::all : fs::perms(0666));
  }
}

}  // namespace dov::testing
