/*
 * Resolves the joined path in one openat2 call against a descriptor of the root, so the kernel
 * itself refuses links on the way while it walks. Names that could change how the path is split
 * are turned away first, with ENOENT. A plain open of the full path follows only when openat2 is
 * absent or answers ENOSYS or EPERM. Errors travel in errno, so it is saved across the close calls
 * that come before a failure is reported.
 */
#include "platform/host/host_open.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dov {

namespace {

// {"A", "B"} gives "A/B"; no components give ".", because openat2 refuses an empty path.
std::string Joined(const std::vector<std::string>& components) {
  std::string rel;
  for (const std::string& c : components) {
    if (!rel.empty()) rel.push_back('/');
    rel += c;
  }
  return rel.empty() ? std::string(".") : rel;
}

// A component that is no single host name.
bool HasBadComponent(const std::vector<std::string>& components) {
  // A slash would add a level to the joined path, and a NUL would end it early at c_str().
  for (const std::string& c : components)
    if (c.find('\0') != std::string::npos || c.find('/') != std::string::npos || c.empty() ||
        c == "." || c == "..")
      return true;
  return false;
}

}  // namespace

FdCloser::~FdCloser() {
  if (fd_ >= 0) ::close(fd_);
}

int OpenBelowRoot(const std::filesystem::path& root, const std::vector<std::string>& components,
                  int flags, mode_t mode) {
  if (HasBadComponent(components)) {
    errno = ENOENT;
    return -1;
  }
  flags |= O_CLOEXEC;
  const std::string rel = Joined(components);
#ifdef SYS_openat2
  {
    int rootFd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) return -1;
    open_how how{};
    how.flags = static_cast<unsigned>(flags);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    int fd;
    do {
      fd = static_cast<int>(::syscall(SYS_openat2, rootFd, rel.c_str(), &how, sizeof how));
    } while (fd < 0 && errno == EINTR);
    // close may change errno, and the choice between failing and the plain way rests on the open's
    // own error.
    int saved = errno;
    ::close(rootFd);
    if (fd >= 0) return fd;
    if (saved != ENOSYS && saved != EPERM) {
      errno = saved;
      return -1;
    }
    // Not available here (old kernel, or a filter refuses the call): EPERM is
    // tried again the plain way, which reports a real refusal the same.
  }
#endif
  const std::filesystem::path full = components.empty() ? root : root / rel;
  int fd;
  do {
    fd = ::open(full.c_str(), flags | O_NOFOLLOW, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

std::optional<std::vector<std::string>> ReadFolderNames(const std::filesystem::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) names.emplace_back(name);
    // readdir returns null at the end and on failure alike; only an errno cleared before each call
    // tells them apart.
    errno = 0;
  }
  int saved = errno;
  ::closedir(dir);
  if (saved != 0) {
    errno = saved;
    return std::nullopt;
  }
  return names;
}

}  // namespace dov
