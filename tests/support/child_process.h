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

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// Runs body in a forked child, which ends with _exit(0) after it: the
// signal that ended the child, 0 when it exited.
inline int SignalEndingChild(const std::function<void()>& body) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) return 0;
  if (pid == 0) {
    try {
      body();
    } catch (...) {
    }
    _exit(0);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFSIGNALED(status)) return 0;
  return WTERMSIG(status);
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

// Starts the program binary with args in folder, in a session of its own
// (no controlling terminal), standard input from /dev/null, standard output
// into outFile and standard error into errFile (either may be the other; an
// empty name is /dev/null). What the child needs is made before the fork,
// so a test whose threads may hold the allocator's lock can start it too.
inline pid_t StartProgram(const std::string& binary, const std::filesystem::path& folder,
                          const std::vector<std::string>& args, const std::string& outFile = "",
                          const std::string& errFile = "") {
  const std::string dir = folder.string();
  const std::string out = outFile.empty() ? "/dev/null" : outFile;
  const std::string err = errFile.empty() ? "/dev/null" : errFile;
  std::vector<std::string> argv = {binary};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int in = open("/dev/null", O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = err == out ? o : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || o < 0 || e < 0 || chdir(dir.c_str()) != 0) _exit(120);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    execv(raw[0], raw.data());
    _exit(121);
  }
  return pid;
}

// The exit status of a child, or 128 + the signal that ended it; -1 when
// it cannot be waited for.
inline int WaitFor(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace dov::testing
