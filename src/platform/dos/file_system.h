// The host's files under drive C: the one way the drive, the file services,
// the interpreter and its listing reach the disk. A path is a list of host
// names below the drive's root (none for the root itself); it never holds
// "." or "..", and no symbolic link on it is ever followed, the last
// component included, but for the two ways in that say so: a held folder
// and a file opened through its link.
//
// Every operation returns an errno value, 0 for success; the DOS layer turns
// it into the PC's error number. The operations may be called from several
// threads at once; an open file or folder is used by one thread at a time,
// but that once a folder's names are read, StatEntry may be called on it
// from several threads at once.
//
// Choices made here:
//  - O_NONBLOCK in the flags of OpenFile makes the open itself never wait
//    (for the other end of a pipe, or for a device); the file is put back to
//    blocking reads and writes once it is open. Without it the open waits as
//    the host's open does.
//  - A folder yields its names without "." and "..", in the folder's own
//    order. The end of the names is kFolderEnd, never an errno, so a read
//    that fails in the middle is told apart from the end.
#pragma once

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dov {

// Host names below the drive's root.
using HostPath = std::vector<std::string>;

enum class HostKind : std::uint8_t {
  kMissing,
  kFile,    // a plain file
  kFolder,  // a directory
  kLink,    // a symbolic link (never followed)
  kOther,   // a pipe, a device or a socket
};

struct HostStat {
  HostKind kind = HostKind::kMissing;
  std::int64_t size = 0;
  std::time_t mtime = 0;  // modification time
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t links = 0;
  std::uint32_t mode = 0;  // the permission bits, 07777 at most
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

// An open file; closed when it is destroyed.
class HostFile {
 public:
  virtual ~HostFile() = default;
  // Up to size bytes from the file position, which moves on; got is 0 at
  // the end of the file.
  virtual int Read(char* data, std::size_t size, std::size_t& got) = 0;
  // Up to size bytes from offset; got is 0 at or past the end.
  virtual int ReadAt(char* data, std::size_t size, std::int64_t offset, std::size_t& got) = 0;
  // Writes at the file position (a pipe or device has no other), or at an
  // offset; written may fall short of size.
  virtual int Write(const char* data, std::size_t size, std::size_t& written) = 0;
  virtual int WriteAt(const char* data, std::size_t size, std::int64_t offset,
                      std::size_t& written) = 0;
  virtual int Stat(HostStat& stat) = 0;
  virtual int Truncate(std::int64_t length) = 0;
  // The file's data on the disk before it returns.
  virtual int Sync() = 0;
  // An exclusive lock of the whole file, without waiting: EWOULDBLOCK while
  // another holds it. It is let go when the file is closed.
  virtual int TryLock() = 0;
  // Gives the file an owner and group, and permission bits (the host's
  // fchown and fchmod). ENOTSUP where the file system has neither.
  virtual int SetOwner(std::uint32_t owner, std::uint32_t group);
  virtual int SetMode(std::uint32_t mode);
};

inline int HostFile::SetOwner(std::uint32_t, std::uint32_t) { return ENOTSUP; }
inline int HostFile::SetMode(std::uint32_t) { return ENOTSUP; }

inline constexpr int kFolderEnd = -1;

// An open folder whose names are being read; closed when it is destroyed.
class HostFolder {
 public:
  virtual ~HostFolder() = default;
  // The folder's own stat.
  virtual int Stat(HostStat& stat) = 0;
  // The next name (valid until the next call), kFolderEnd after the last
  // one, or an errno when the read fails.
  virtual int Next(std::string_view& name) = 0;
  // The stat of an entry of this folder; a link is not followed.
  virtual int StatEntry(const std::string& name, HostStat& stat) = 0;
  // An exclusive lock of the folder, without waiting: EWOULDBLOCK while
  // another holds it (another open of the folder, in this process or any
  // other). It is let go when the folder is closed.
  virtual int TryLock() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens a file with the host's open flags (O_RDONLY, O_RDWR | O_CREAT,
  // O_WRONLY | O_CREAT | O_TRUNC, ...); a new file gets mode 0666 less the
  // umask. A symbolic link is refused with ELOOP.
  virtual int OpenFile(const HostPath& path, int flags, std::unique_ptr<HostFile>& file) = 0;
  virtual int OpenFolder(const HostPath& path, std::unique_ptr<HostFolder>& folder) = 0;
  // The stat of a path; a link as the last component is a kLink.
  virtual int Stat(const HostPath& path, HostStat& stat) = 0;
  // Removes a file (a link itself, never what it points to).
  virtual int Remove(const HostPath& path) = 0;
  // The bytes still free on the drive.
  virtual int FreeBytes(std::int64_t& bytes) = 0;

  // Opens the folder at path, a symbolic link as its last component followed
  // wherever it points, and holds it to the end: from then on the path and
  // everything below it are resolved from that folder, the boundary below it
  // as the root is for the rest (no link below it is followed). A path held
  // already stays as it was first held. ENOTDIR when it is no folder; a file
  // system that holds no folders says EOPNOTSUPP, and then links are never
  // followed.
  virtual int HoldFolder(const HostPath& /*path*/) { return EOPNOTSUPP; }
  // Opens a file for reading alone, a symbolic link as its last component
  // followed wherever it points (the folders on the way are resolved as for
  // OpenFile); the open itself never waits. Nothing is ever written this way.
  virtual int OpenLinkedFile(const HostPath& path, std::unique_ptr<HostFile>& file) {
    return OpenFile(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, file);
  }
  // Gives a file another name, in one step: a file already named to is
  // replaced (the host's rename; a link is renamed itself). ENOTSUP where
  // the file system cannot.
  virtual int Rename(const HostPath& from, const HostPath& to);
  // The folder's names on the disk before it returns (after a rename in it).
  virtual int SyncFolder(const HostPath& folder);
  // 0 when new files can be made in the folder; otherwise why not: EROFS
  // on a file system mounted read-only, EACCES where the permissions refuse
  // it. A file system that cannot tell says 0.
  virtual int CanWrite(const HostPath& /*folder*/) { return 0; }
  // From now on, where the process removes a file when a signal ends it,
  // that file is the one at path, as long as it is the file of that device
  // and inode; an empty path: none is. One file for the whole process: the
  // call replaces the one before, whichever file system named it. ENOTSUP
  // where the file system cannot.
  virtual int RemoveAtSignal(const HostPath& path, std::uint64_t device, std::uint64_t inode);
};

inline int FileSystem::RemoveAtSignal(const HostPath&, std::uint64_t, std::uint64_t) {
  return ENOTSUP;
}
inline int FileSystem::Rename(const HostPath&, const HostPath&) { return ENOTSUP; }
inline int FileSystem::SyncFolder(const HostPath&) { return ENOTSUP; }

// The names of a folder; nullopt when it cannot be opened or read whole.
std::optional<std::vector<std::string>> ReadFolderNames(FileSystem& fs, const HostPath& folder);

}  // namespace dov
