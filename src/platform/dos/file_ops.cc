/*
 * Opens, replaces, deletes, locks and appends to files of the drive, and raises errno values as
 * DosErrors. The open functions all go through OpenDosFile, which resolves the name, tests what it
 * finds and opens it. An append takes an AppendPoint from FindAppendPoint and hands it to
 * WriteAtAppendPoint. That point is a snapshot, so the file must not change between the two calls,
 * and LockExclusive keeps out others that take the same lock.
 */
#include "platform/dos/file_ops.h"

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/pc/dos_error.h"

namespace dov {

namespace {

constexpr std::int64_t kEndMarkWindow = 128;
constexpr char kEndMark = 26;

}  // namespace

void RaiseHostError(int hostErrno, bool lastComponentMissing) {
  throw ErrorFromErrno(hostErrno, lastComponentMissing);
}

std::unique_ptr<HostFile> OpenDosFile(const Drive& drive, std::string_view name, int flags,
                                      bool regularOnly) {
  const Drive::Resolved r = drive.Resolve(name);
  if (!r.parentExists) Raise(err::kPathNotFound);
  // No components means the root itself, as for the name "\".
  if (r.isDirectory || r.components.empty()) Raise(err::kPathFileAccess);
  const bool create = (flags & O_CREAT) != 0;
  if (!r.exists && !create) Raise(err::kFileNotFound);
  FileSystem& fs = drive.fileSystem();
  // A file of the operator's layout may be read through its link.
  const bool readOnly = (flags & (O_ACCMODE | O_CREAT | O_TRUNC)) == O_RDONLY;
  bool throughLink = false;
  // Tested before the open, because opening a pipe or a device can have effects of its own. A Stat
  // that fails is passed over here, and the open then reports the error.
  if (regularOnly && r.exists) {
    HostStat st;
    const int s = fs.Stat(r.components, st);
    throughLink =
        s == 0 && st.kind == HostKind::kLink && readOnly && drive.LinkAllowed(r.components);
    if (s == 0 && st.kind != HostKind::kFile && !throughLink) Raise(err::kPathFileAccess);
  }
  std::unique_ptr<HostFile> file;
  const int e = throughLink ? fs.OpenLinkedFile(r.components, file)
                            : fs.OpenFile(r.components,
                                          flags | (regularOnly ? O_NONBLOCK | O_NOCTTY : 0), file);
  if (e != 0) {
    if (e == ELOOP || e == EISDIR || e == EXDEV) Raise(err::kPathFileAccess);
    // The name was resolved a moment ago, so something has gone since. An open that creates can
    // miss only a folder, hence 76 there and 53 otherwise.
    if (e == ENOENT) Raise(create ? err::kPathNotFound : err::kFileNotFound);
    if (regularOnly && e == ENXIO) Raise(err::kPathFileAccess);  // a pipe or device
    RaiseHostError(e, !create);
  }
  if (regularOnly) {
    // Tested again on the open file, since the name may have been given to something else between
    // the Stat and the open.
    HostStat st;
    if (const int s = file->Stat(st)) RaiseHostError(s);
    if (st.kind != HostKind::kFile) Raise(err::kPathFileAccess);
  }
  return file;
}

namespace {

// Opens a plain file to be written, made when missing, and refuses one that
// has a second hard link (75).
std::unique_ptr<HostFile> OpenSoleFile(const Drive& drive, std::string_view name, int flags,
                                       HostStat& st) {
  // The flags passed here hold no O_TRUNC: the link count has to be known while the old bytes are
  // still whole.
  std::unique_ptr<HostFile> file = OpenDosFile(drive, name, flags | O_CREAT, true);
  if (const int e = file->Stat(st)) RaiseHostError(e);
  if (st.links > 1) Raise(err::kPathFileAccess);
  return file;
}

}  // namespace

std::unique_ptr<HostFile> OpenDosFileToReplace(const Drive& drive, std::string_view name) {
  HostStat st;
  std::unique_ptr<HostFile> file = OpenSoleFile(drive, name, O_WRONLY, st);
  if (st.size > 0)
    if (const int e = file->Truncate(0)) RaiseHostError(e);
  return file;
}

std::unique_ptr<HostFile> OpenDosFileToAppend(const Drive& drive, std::string_view name) {
  HostStat st;
  // Reading is needed too, as FindAppendPoint looks for the end mark through the same open file.
  return OpenSoleFile(drive, name, O_RDWR, st);
}

void DeleteDosFile(const Drive& drive, std::string_view name) {
  const Drive::Resolved r = drive.Resolve(name);
  if (!r.parentExists) Raise(err::kPathNotFound);
  if (!r.exists) Raise(err::kFileNotFound);
  // This also guards the end() - 1 below, which needs at least one component.
  if (r.isDirectory || r.components.empty()) Raise(err::kPathFileAccess);
  FileSystem& fs = drive.fileSystem();
  const int e = fs.Remove(r.components);
  if (e == 0) return;
  if (e == EISDIR) Raise(err::kPathFileAccess);
  // The folder that held it went away, or became a link, meanwhile.
  if (e == ELOOP || e == ENOTDIR) Raise(err::kPathNotFound);
  // ENOENT does not tell whether the file or its folder went away, so the folder is looked at once
  // more to choose between 53 and 76.
  if (e == ENOENT) {
    const HostPath folder(r.components.begin(), r.components.end() - 1);
    HostStat st;
    const bool folderThere = fs.Stat(folder, st) == 0 && st.kind == HostKind::kFolder;
    Raise(folderThere ? err::kFileNotFound : err::kPathNotFound);
  }
  RaiseHostError(e, true);
}

AppendPoint FindAppendPoint(HostFile& file) {
  HostStat st;
  if (const int e = file.Stat(st)) RaiseHostError(e);
  AppendPoint at;
  at.size = st.size;
  at.position = at.size;
  const std::int64_t window = std::min<std::int64_t>(kEndMarkWindow, at.size);
  if (window == 0) return at;
  std::string last(static_cast<std::size_t>(window), '\0');
  std::int64_t got = 0;
  // One ReadAt may give fewer bytes than asked; 0 means that the file has become shorter
  // meanwhile.
  while (got < window) {
    std::size_t n = 0;
    if (const int e = file.ReadAt(last.data() + got, static_cast<std::size_t>(window - got),
                                  at.size - window + got, n))
      RaiseHostError(e);
    if (n == 0) break;
    got += static_cast<std::int64_t>(n);
  }
  last.resize(static_cast<std::size_t>(got));
  const std::size_t mark = last.find(kEndMark);
  if (mark != std::string::npos) {
    // With size 1000 the window starts at 872; a mark at index 100 gives position 972 and a tail
    // of 28 bytes.
    at.position = at.size - window + static_cast<std::int64_t>(mark);
    at.tail = last.substr(mark);
  }
  return at;
}

void RestoreAppendPoint(HostFile& file, const AppendPoint& at) {
  // An empty tail means that the write began at the old end, so cutting the file is enough.
  // Failures here are ignored, and the caller raises the error of the write itself.
  if (!at.tail.empty()) {
    std::size_t written = 0;
    file.WriteAt(at.tail.data(), at.tail.size(), at.position, written);
  }
  file.Truncate(at.size);
}

void WriteAtAppendPoint(HostFile& file, const AppendPoint& at, std::string bytes) {
  if (bytes.empty()) return;
  // With position 972 and size 1000, 10 new bytes end at 982 and a mark goes there; 28 new bytes
  // reach 1000 and need none.
  if (at.position + static_cast<std::int64_t>(bytes.size()) < at.size) bytes.push_back(kEndMark);
  std::size_t written = 0;
  const int e = file.WriteAt(bytes.data(), bytes.size(), at.position, written);
  if (e != 0 || written != bytes.size()) {
    // A short write of a plain file means that the disk (or the file size
    // allowed) is full.
    RestoreAppendPoint(file, at);
    RaiseHostError(e != 0 ? e : ENOSPC);
  }
}

// Another run holds the lock only while it writes one record, so a short
// retry finds it free at once; a lock still held after ten seconds is a
// sharing violation.
void LockExclusive(HostFile& file) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    const int e = file.TryLock();
    if (e == 0) return;
    if (e != EWOULDBLOCK) {
      if (e == ENOLCK || e == EINVAL || e == EOPNOTSUPP) return;
      RaiseHostError(e);
    }
    // Looked at only after a failed try, so a lock let go during the last sleep is still taken.
    if (std::chrono::steady_clock::now() >= deadline) Raise(err::kPermissionDenied);
    std::this_thread::sleep_for(1ms);
  }
}

}  // namespace dov
