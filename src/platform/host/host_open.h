// Host file access below the drive's root that never follows a symbolic
// link: a link anywhere on the way, the last component included, makes the
// open fail with ELOOP. Where the kernel cannot refuse links along the whole
// path (no openat2), the last component is still opened with O_NOFOLLOW and
// the folders on the way are the ones the drive checked to be real folders.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dov {

// Opens root/components... (the root itself for no components); returns the
// descriptor, or -1 with errno set. O_CLOEXEC is always added.
int OpenBelowRoot(const std::filesystem::path& root, const std::vector<std::string>& components,
                  int flags, mode_t mode = 0);

// The names in a host folder, without "." and "..", in the folder's own
// order; nullopt with errno set when the folder cannot be read.
std::optional<std::vector<std::string>> ReadFolderNames(const std::filesystem::path& folder);

// Closes a descriptor at the end of a scope.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser();
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace dov
