// Drive C on the host's disk. The root folder is opened once, when the file
// system is made, and every path is resolved from that descriptor, never
// from a path name again: a start folder that is renamed, or replaced by a
// symbolic link while the program runs, leads to no file outside the drive.
//
// Resolution refuses every symbolic link on the way, the last component
// included (ELOOP), and a component that is empty, ".", ".." or holds a "/"
// or a NUL byte names nothing (ENOENT). Where the kernel has openat2 a path
// is resolved in one call, beneath the root and without links (a path too
// long for one call in a few, each from the folder the one before opened,
// so a folder at any depth can be reached); otherwise (an old kernel, or a
// filter that refuses the call) each folder on the way is opened in turn
// from the root's descriptor without following a link, and the last
// component likewise. Which of the two is used is decided once, when the
// file system is made.
//
// A held folder is a second root: its descriptor, opened once (through a
// link, where its last component is one), stays open to the end, and every
// path below it is resolved from it by the same rules, from the held folder
// nearest to the path's end. At most kMostHeld folders are held.
//
// The file system holds no state but its descriptors, and a held folder is
// never let go, so it may be used from several threads at once.
// RemoveAtSignal is the one call whose state is the process's: the folder
// of the file goes to the mark of signal_removal.h, which replaces the mark
// of any file system before.
#include "platform/host/real_file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "platform/host/signal_removal.h"

#ifdef SYS_openat2
#include <linux/openat2.h>
#endif

namespace dov {

namespace {

// A component that is no single host name.
bool IsBadComponent(const std::string& c) {
  return c.empty() || c == "." || c == ".." || c.find('/') != std::string::npos ||
         c.find('\0') != std::string::npos;
}

bool HasBadComponent(std::span<const std::string> path) {
  for (const std::string& c : path)
    if (IsBadComponent(c)) return true;
  return false;
}

// "a/b/c", or "." for the root.
std::string Joined(std::span<const std::string> path) {
  if (path.empty()) return ".";
  std::string rel;
  for (const std::string& c : path) {
    if (!rel.empty()) rel.push_back('/');
    rel += c;
  }
  return rel;
}

HostKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return HostKind::kFile;
  if (S_ISDIR(mode)) return HostKind::kFolder;
  if (S_ISLNK(mode)) return HostKind::kLink;
  return HostKind::kOther;
}

void Fill(const struct stat& st, HostStat& out) {
  out.kind = KindOf(st.st_mode);
  out.size = st.st_size;
  out.mtime = st.st_mtime;
  out.device = st.st_dev;
  out.inode = st.st_ino;
  out.links = st.st_nlink;
  out.mode = st.st_mode & 07777;
  out.owner = st.st_uid;
  out.group = st.st_gid;
}

// A descriptor or -errno, with EINTR tried again.
template <typename Call>
int Retried(Call call) {
  int r;
  do {
    r = call();
  } while (r < 0 && errno == EINTR);
  return r < 0 ? -errno : r;
}

// ENOTDIR for a component that is a symbolic link is the refusal of the
// link, as openat2 reports it.
int LinkRefusal(int dirFd, const std::string& name, int error) {
  struct stat st;
  if (error == ENOTDIR && ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st.st_mode))
    return ELOOP;
  return error;
}

#ifdef SYS_openat2
int OpenAt2(int dirFd, const char* rel, int flags, mode_t mode) {
  open_how how{};
  how.flags = static_cast<unsigned>(flags);
  // O_TMPFILE holds O_DIRECTORY's bit: a folder's open takes no mode.
  how.mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return Retried(
      [&] { return static_cast<int>(::syscall(SYS_openat2, dirFd, rel, &how, sizeof how)); });
}
#endif

#ifdef SYS_openat2
// A path longer than the kernel takes in one call is opened in pieces that
// each fit, each from the folder the piece before it opened: one call for
// any path but a very deep one, and a few for that, never one a folder.
int OpenInPieces(int from, std::span<const std::string> path, int flags, mode_t mode) {
  int dir = from;
  for (;;) {
    std::size_t take = 0;
    for (std::size_t length = 0; take < path.size() && length + path[take].size() + 1 < PATH_MAX;
         ++take)
      length += path[take].size() + 1;
    if (take == 0 && !path.empty()) take = 1;  // one name too long: the kernel says so
    const bool last = take == path.size();
    const int fd = OpenAt2(dir, Joined(path.first(take)).c_str(),
                           last ? flags : O_PATH | O_DIRECTORY | O_CLOEXEC, last ? mode : 0);
    if (dir != from) ::close(dir);
    if (fd < 0 || last) return fd;
    dir = fd;
    path = path.subspan(take);
  }
}
#endif

class RealFile : public HostFile {
 public:
  explicit RealFile(int fd) : fd_(fd) {}
  ~RealFile() override { ::close(fd_); }
  RealFile(const RealFile&) = delete;
  RealFile& operator=(const RealFile&) = delete;

  int Read(char* data, std::size_t size, std::size_t& got) override {
    return Count(Retried([&] { return static_cast<int>(::read(fd_, data, Capped(size))); }), got);
  }
  int ReadAt(char* data, std::size_t size, std::int64_t offset, std::size_t& got) override {
    return Count(
        Retried([&] { return static_cast<int>(::pread(fd_, data, Capped(size), offset)); }), got);
  }
  int Write(const char* data, std::size_t size, std::size_t& written) override {
    return Count(Retried([&] { return static_cast<int>(::write(fd_, data, Capped(size))); }),
                 written);
  }
  int WriteAt(const char* data, std::size_t size, std::int64_t offset,
              std::size_t& written) override {
    return Count(
        Retried([&] { return static_cast<int>(::pwrite(fd_, data, Capped(size), offset)); }),
        written);
  }
  int Stat(HostStat& stat) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return errno;
    Fill(st, stat);
    return 0;
  }
  int Truncate(std::int64_t length) override {
    const int r = Retried([&] { return ::ftruncate(fd_, length); });
    return r < 0 ? -r : 0;
  }
  int Sync() override {
    const int r = Retried([&] { return ::fsync(fd_); });
    return r < 0 ? -r : 0;
  }
  int TryLock() override {
    const int r = Retried([&] { return ::flock(fd_, LOCK_EX | LOCK_NB); });
    return r < 0 ? -r : 0;
  }
  int SetOwner(std::uint32_t owner, std::uint32_t group) override {
    return ::fchown(fd_, owner, group) != 0 ? errno : 0;
  }
  int SetMode(std::uint32_t mode) override {
    return ::fchmod(fd_, static_cast<mode_t>(mode)) != 0 ? errno : 0;
  }

 private:
  // One call moves at most 1 GiB, so that its count fits the result.
  static std::size_t Capped(std::size_t size) { return size < (1u << 30) ? size : (1u << 30); }
  static int Count(int r, std::size_t& count) {
    count = r < 0 ? 0 : static_cast<std::size_t>(r);
    return r < 0 ? -r : 0;
  }

  int fd_;
};

// A folder's names straight from getdents64 into a buffer of the folder's
// own: fdopendir would first look at the descriptor twice (its status and
// its flags), two calls more for every folder of a listing.
class RealFolder : public HostFolder {
 public:
  explicit RealFolder(int fd) : fd_(fd) {}
  ~RealFolder() override { ::close(fd_); }
  RealFolder(const RealFolder&) = delete;
  RealFolder& operator=(const RealFolder&) = delete;

  int Stat(HostStat& stat) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return errno;
    Fill(st, stat);
    return 0;
  }
  int Next(std::string_view& name) override {
    for (;;) {
      if (at_ >= filled_) {
        if (ended_) return kFolderEnd;
        if (!buffer_) buffer_ = std::make_unique<char[]>(kBuffer);
        const long n =
            RetriedLong([&] { return ::syscall(SYS_getdents64, fd_, buffer_.get(), kBuffer); });
        if (n < 0) return static_cast<int>(-n);
        if (n == 0) {
          ended_ = true;
          return kFolderEnd;
        }
        at_ = 0;
        filled_ = static_cast<std::size_t>(n);
      }
      // struct linux_dirent64: inode, offset, record length, type, name.
      const char* record = buffer_.get() + at_;
      unsigned short length;
      std::memcpy(&length, record + 16, sizeof length);
      at_ += length;
      const char* entry = record + 19;
      if (std::strcmp(entry, ".") == 0 || std::strcmp(entry, "..") == 0) continue;
      name = entry;
      return 0;
    }
  }
  int StatEntry(const std::string& name, HostStat& stat) override {
    if (IsBadComponent(name)) return ENOENT;
    struct stat st;
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    Fill(st, stat);
    return 0;
  }
  int TryLock() override {
    const int r = Retried([&] { return ::flock(fd_, LOCK_EX | LOCK_NB); });
    return r < 0 ? -r : 0;
  }

 private:
  static constexpr std::size_t kBuffer = 32 * 1024;
  template <typename Call>
  static long RetriedLong(Call call) {
    long r;
    do {
      r = call();
    } while (r < 0 && errno == EINTR);
    return r < 0 ? -errno : r;
  }

  int fd_;
  std::unique_ptr<char[]> buffer_;
  std::size_t at_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
};

}  // namespace

RealFileSystem::RealFileSystem(const std::filesystem::path& root, Resolution resolution) {
  rootFd_ = Retried([&] { return ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
  if (rootFd_ < 0) {
    rootError_ = -rootFd_;
    rootFd_ = -1;
    return;
  }
  // A folder that was removed can still be opened (as the current folder,
  // say), but it holds nothing and never will.
  struct stat st;
  if (::fstat(rootFd_, &st) != 0 || st.st_nlink == 0) {
    rootError_ = ENOENT;
    ::close(rootFd_);
    rootFd_ = -1;
    return;
  }
#ifdef SYS_openat2
  if (resolution == Resolution::kBest) {
    const int probe = OpenAt2(rootFd_, ".", O_PATH | O_CLOEXEC, 0);
    if (probe >= 0) {
      ::close(probe);
      kernelResolves_ = true;
    }
  }
#else
  (void)resolution;
#endif
}

RealFileSystem::~RealFileSystem() {
  if (rootFd_ >= 0) ::close(rootFd_);
  for (std::size_t i = 0; i < heldCount_.load(); ++i) ::close(held_[i].fd);
}

RealFileSystem::Dir::~Dir() {
  if (owned) ::close(fd);
}

RealFileSystem::Base RealFileSystem::BaseOf(std::span<const std::string> path) const {
  Base base{rootFd_, 0};
  const std::size_t count = heldCount_.load(std::memory_order_acquire);
  for (std::size_t i = 0; i < count; ++i) {
    const HostPath& held = held_[i].path;
    if (held.size() <= base.depth || held.size() > path.size()) continue;
    if (std::equal(held.begin(), held.end(), path.begin())) base = {held_[i].fd, held.size()};
  }
  return base;
}

int RealFileSystem::OpenBelow(std::span<const std::string> path, int flags, mode_t mode) const {
  if (rootFd_ < 0) return -rootError_;
  if (HasBadComponent(path)) return -ENOENT;
  flags |= O_CLOEXEC;
  const Base base = BaseOf(path);
  const std::span<const std::string> rest = path.subspan(base.depth);
#ifdef SYS_openat2
  // Without O_NOFOLLOW even an O_PATH open of a link is refused.
  if (kernelResolves_) return OpenInPieces(base.fd, rest, flags, mode);
#endif
  return WalkBelow(base.fd, rest, flags | O_NOFOLLOW, mode);
}

int RealFileSystem::WalkBelow(int from, std::span<const std::string> path, int flags,
                              mode_t mode) const {
  if (path.empty()) return Retried([&] { return ::openat(from, ".", flags, mode); });
  int dir = from;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const int next = Retried([&] {
      return ::openat(dir, path[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    });
    const int error = next < 0 ? LinkRefusal(dir, path[i], -next) : 0;
    if (dir != from) ::close(dir);
    if (next < 0) return -error;
    dir = next;
  }
  const std::string& last = path.back();
  const int fd = Retried([&] { return ::openat(dir, last.c_str(), flags, mode); });
  const int error = fd < 0 ? LinkRefusal(dir, last, -fd) : 0;
  if (dir != from) ::close(dir);
  return fd < 0 ? -error : fd;
}

int RealFileSystem::OpenParent(const HostPath& path, Dir& parent) const {
  if (rootFd_ < 0) return rootError_;
  if (path.empty()) return EISDIR;
  if (HasBadComponent(path)) return ENOENT;
  const std::span<const std::string> folder = std::span(path).first(path.size() - 1);
  const Base base = BaseOf(folder);
  if (base.depth == folder.size()) {
    parent.fd = base.fd;
    return 0;
  }
  const int fd = OpenBelow(folder, O_PATH | O_DIRECTORY, 0);
  if (fd < 0) return -fd;
  parent.fd = fd;
  parent.owned = true;
  return 0;
}

int RealFileSystem::OpenFile(const HostPath& path, int flags, std::unique_ptr<HostFile>& file) {
  const int fd = OpenBelow(path, flags, 0666);
  if (fd < 0) return -fd;
  if (flags & O_NONBLOCK) {
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  }
  file = std::make_unique<RealFile>(fd);
  return 0;
}

int RealFileSystem::OpenFolder(const HostPath& path, std::unique_ptr<HostFolder>& folder) {
  const int fd = OpenBelow(path, O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return -fd;
  folder = std::make_unique<RealFolder>(fd);
  return 0;
}

int RealFileSystem::Stat(const HostPath& path, HostStat& stat) {
  if (rootFd_ < 0) return rootError_;
  struct stat st;
  const Base base = BaseOf(path);
  if (base.depth == path.size()) {
    if (::fstat(base.fd, &st) != 0) return errno;
  } else {
    Dir parent;
    if (const int e = OpenParent(path, parent)) return e;
    if (::fstatat(parent.fd, path.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  }
  Fill(st, stat);
  return 0;
}

int RealFileSystem::Remove(const HostPath& path) {
  if (path.empty() || BaseOf(path).depth == path.size()) return EISDIR;
  Dir parent;
  if (const int e = OpenParent(path, parent)) return e;
  if (::unlinkat(parent.fd, path.back().c_str(), 0) != 0) return errno;
  return 0;
}

int RealFileSystem::HoldFolder(const HostPath& path) {
  if (rootFd_ < 0) return rootError_;
  if (path.empty()) return 0;  // the root is held from the start
  std::lock_guard<std::mutex> lock(holding_);
  if (BaseOf(path).depth == path.size()) return 0;
  const std::size_t count = heldCount_.load();
  if (count == kMostHeld) return ENFILE;
  Dir parent;
  if (const int e = OpenParent(path, parent)) return e;
  const int fd = Retried(
      [&] { return ::openat(parent.fd, path.back().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return -fd;
  try {
    held_[count].path = path;
  } catch (...) {
    ::close(fd);
    return ENOMEM;
  }
  held_[count].fd = fd;
  heldCount_.store(count + 1, std::memory_order_release);
  return 0;
}

int RealFileSystem::OpenLinkedFile(const HostPath& path, std::unique_ptr<HostFile>& file) {
  Dir parent;
  if (const int e = OpenParent(path, parent)) return e;
  const int fd = Retried([&] {
    return ::openat(parent.fd, path.back().c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  });
  if (fd < 0) return -fd;
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  file = std::make_unique<RealFile>(fd);
  return 0;
}

// The mount's read-only flag first, then the permissions as the program's
// effective user has them.
int RealFileSystem::CanWrite(const HostPath& folder) {
  const int fd = OpenBelow(folder, O_PATH | O_DIRECTORY, 0);
  if (fd < 0) return -fd;
  int e = 0;
  struct statvfs fs;
  if (::fstatvfs(fd, &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0)
    e = EROFS;
  else if (::faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0)
    e = errno;
  ::close(fd);
  return e;
}

int RealFileSystem::RemoveAtSignal(const HostPath& path, std::uint64_t device,
                                   std::uint64_t inode) {
  if (path.empty()) {
    MarkForSignalRemoval(-1, {}, 0, 0);
    return 0;
  }
  Dir parent;
  if (const int e = OpenParent(path, parent)) return e;
  int fd = parent.fd;
  if (parent.owned) {
    parent.owned = false;
  } else {
    fd = ::fcntl(parent.fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return errno;
  }
  MarkForSignalRemoval(fd, path.back(), device, inode);
  return 0;
}

int RealFileSystem::FreeBytes(std::int64_t& bytes) {
  if (rootFd_ < 0) return rootError_;
  struct statvfs fs;
  if (::fstatvfs(rootFd_, &fs) != 0) return errno;
  bytes = static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
  return 0;
}

int RealFileSystem::Rename(const HostPath& from, const HostPath& to) {
  // The root and the held folders keep their names.
  if (from.empty() || to.empty() || BaseOf(from).depth == from.size() ||
      BaseOf(to).depth == to.size())
    return EBUSY;
  Dir fromParent;
  if (const int e = OpenParent(from, fromParent)) return e;
  Dir toParent;
  if (const int e = OpenParent(to, toParent)) return e;
  if (::renameat(fromParent.fd, from.back().c_str(), toParent.fd, to.back().c_str()) != 0)
    return errno;
  return 0;
}

int RealFileSystem::SyncFolder(const HostPath& folder) {
  if (rootFd_ < 0) return rootError_;
  const Base base = BaseOf(folder);
  const int fd =
      base.depth == folder.size()
          ? Retried([&] { return ::openat(base.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); })
          : OpenBelow(folder, O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return -fd;
  const int r = Retried([&] { return ::fsync(fd); });
  ::close(fd);
  return r < 0 ? -r : 0;
}

}  // namespace dov
