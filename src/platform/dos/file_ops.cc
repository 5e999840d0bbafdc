#include "platform/dos/file_ops.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/host/host_open.h"
#include "platform/pc/dos_error.h"

namespace dov {

namespace {

constexpr std::int64_t kEndMarkWindow = 128;
constexpr char kEndMark = 26;

}  // namespace

void RaiseHostError(int hostErrno, bool lastComponentMissing) {
  throw ErrorFromErrno(hostErrno, lastComponentMissing);
}

int OpenDosFile(const Drive& drive, std::string_view name, int flags, bool regularOnly) {
  const Drive::Resolved r = drive.Resolve(name);
  if (!r.parentExists) Raise(err::kPathNotFound);
  if (r.isDirectory || r.components.empty()) Raise(err::kPathFileAccess);
  const bool create = (flags & O_CREAT) != 0;
  if (!r.exists && !create) Raise(err::kFileNotFound);
  const int fd =
      OpenBelowRoot(drive.root(), r.components, flags | (regularOnly ? O_NONBLOCK : 0), 0666);
  if (fd < 0) {
    const int e = errno;
    if (e == ELOOP || e == EISDIR || e == EXDEV) Raise(err::kPathFileAccess);
    if (e == ENOENT) Raise(create ? err::kPathNotFound : err::kFileNotFound);
    if (regularOnly && e == ENXIO) Raise(err::kPathFileAccess);  // a pipe or device
    RaiseHostError(e, !create);
  }
  if (regularOnly) {
    FdCloser guard(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0) RaiseHostError(errno);
    if (!S_ISREG(st.st_mode)) Raise(err::kPathFileAccess);
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return guard.release();
  }
  return fd;
}

void DeleteDosFile(const Drive& drive, std::string_view name) {
  const Drive::Resolved r = drive.Resolve(name);
  if (!r.parentExists) Raise(err::kPathNotFound);
  if (!r.exists) Raise(err::kFileNotFound);
  if (r.isDirectory || r.components.empty()) Raise(err::kPathFileAccess);
  std::vector<std::string> folder(r.components.begin(), r.components.end() - 1);
  const int dirFd = OpenBelowRoot(drive.root(), folder, O_PATH | O_DIRECTORY);
  if (dirFd < 0) {
    const int e = errno;
    if (e == ENOENT || e == ELOOP || e == ENOTDIR) Raise(err::kPathNotFound);
    RaiseHostError(e, false);
  }
  FdCloser guard(dirFd);
  if (::unlinkat(dirFd, r.components.back().c_str(), 0) != 0) {
    const int e = errno;
    if (e == EISDIR) Raise(err::kPathFileAccess);
    RaiseHostError(e, true);
  }
}

AppendPoint FindAppendPoint(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) RaiseHostError(errno);
  AppendPoint at;
  at.size = st.st_size;
  at.position = at.size;
  const std::int64_t window = std::min<std::int64_t>(kEndMarkWindow, at.size);
  if (window == 0) return at;
  std::string last(static_cast<std::size_t>(window), '\0');
  std::int64_t got = 0;
  while (got < window) {
    const ssize_t n = ::pread(fd, last.data() + got, static_cast<std::size_t>(window - got),
                              at.size - window + got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RaiseHostError(errno);
    if (n == 0) break;
    got += n;
  }
  last.resize(static_cast<std::size_t>(got));
  const std::size_t mark = last.find(kEndMark);
  if (mark != std::string::npos) {
    at.position = at.size - window + static_cast<std::int64_t>(mark);
    at.tail = last.substr(mark);
  }
  return at;
}

void RestoreAppendPoint(int fd, const AppendPoint& at) {
  if (!at.tail.empty()) {
    ssize_t n;
    do {
      n = ::pwrite(fd, at.tail.data(), at.tail.size(), at.position);
    } while (n < 0 && errno == EINTR);
  }
  while (::ftruncate(fd, at.size) != 0 && errno == EINTR) {
  }
}

void WriteAtAppendPoint(int fd, const AppendPoint& at, std::string bytes) {
  if (bytes.empty()) return;
  if (at.position + static_cast<std::int64_t>(bytes.size()) < at.size) bytes.push_back(kEndMark);
  ssize_t n;
  do {
    n = ::pwrite(fd, bytes.data(), bytes.size(), at.position);
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(bytes.size())) {
    // A short write of a plain file means that the disk (or the file size
    // allowed) is full.
    const int e = n < 0 ? errno : ENOSPC;
    RestoreAppendPoint(fd, at);
    RaiseHostError(e);
  }
}

// Another run holds the lock only while it writes one record, so a short
// retry finds it free at once; a lock still held after ten seconds is a
// sharing violation.
void LockExclusive(int fd) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;
    const int e = errno;
    if (e == EINTR) continue;
    if (e != EWOULDBLOCK) {
      if (e == ENOLCK || e == EINVAL || e == EOPNOTSUPP) return;
      RaiseHostError(e);
    }
    if (std::chrono::steady_clock::now() >= deadline) Raise(err::kPermissionDenied);
    std::this_thread::sleep_for(1ms);
  }
}

}  // namespace dov
