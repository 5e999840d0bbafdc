// A chain of folders deeper than a path name can reach (more than PATH_MAX
// bytes from its top), each holding one file, made and removed one folder
// at a time from the folder above, as no call that takes a whole path can.
// Every file and folder gets the same fixed modification time, so that two
// chains made at different moments list the same.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace dov::testing {

// The folder at a level (from 1): 26 characters, "001_abcdefghijklmnopqrstuv".
inline std::string DeepFolderName(int level) {
  char name[48];
  std::snprintf(name, sizeof name, "%03d_abcdefghijklmnopqrstuv", level);
  return name;
}

// The file in the folder of a level: "file001.txt", 8 bytes.
inline std::string DeepFileName(int level) {
  char name[48];
  std::snprintf(name, sizeof name, "file%03d.txt", level);
  return name;
}

// The chain's host path below top: the folders of levels 1 to depth.
inline std::vector<std::string> DeepPath(int depth) {
  std::vector<std::string> path;
  for (int level = 1; level <= depth; ++level) path.push_back(DeepFolderName(level));
  return path;
}

// Makes the chain in top (an existing folder), levels 1 to depth.
inline void MakeDeepTree(const std::filesystem::path& top, int depth, std::time_t when) {
  const timespec times[2] = {{when, 0}, {when, 0}};
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + top.string());
  for (int level = 1; level <= depth; ++level) {
    const std::string name = DeepFolderName(level);
    if (::mkdirat(fd, name.c_str(), 0755) != 0) throw std::runtime_error("mkdirat " + name);
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    if (next < 0) throw std::runtime_error("openat " + name);
    fd = next;
    const std::string file = DeepFileName(level);
    const int out = ::openat(fd, file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (out < 0 || ::write(out, "8 bytes\n", 8) != 8) throw std::runtime_error("write " + file);
    ::close(out);
    ::utimensat(fd, file.c_str(), times, 0);
  }
  // Back up, each folder's time set once nothing more is made in it.
  for (int level = depth; level >= 1; --level) {
    ::futimens(fd, times);
    const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    if (up < 0) throw std::runtime_error("openat ..");
    fd = up;
  }
  ::futimens(fd, times);
  ::close(fd);
}

// Removes the chain from top, deepest first; best effort.
inline void RemoveDeepTree(const std::filesystem::path& top, int depth) {
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int level = 0;
  while (fd >= 0 && level < depth) {
    const int next =
        ::openat(fd, DeepFolderName(level + 1).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (next < 0) break;
    ::close(fd);
    fd = next;
    ++level;
  }
  for (; fd >= 0 && level >= 1; --level) {
    ::unlinkat(fd, DeepFileName(level).c_str(), 0);
    if (level < depth) ::unlinkat(fd, DeepFolderName(level + 1).c_str(), AT_REMOVEDIR);
    const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = up;
  }
  if (fd >= 0) {
    ::unlinkat(fd, DeepFolderName(1).c_str(), AT_REMOVEDIR);
    ::close(fd);
  }
}

}  // namespace dov::testing
