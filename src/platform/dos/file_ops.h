// File operations of the drive shared by the file services and the command
// interpreter. Every host failure is raised as a DosError.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/drive.h"
#include "platform/dos/file_system.h"

namespace dov {

// Opens a DOS path with the given open flags (O_RDONLY, O_RDWR | O_CREAT,
// ...). A folder of the path missing is 76, the file missing 53 (when it is
// not to be created), a directory or a symbolic link 75. With regularOnly
// anything but a plain file (a pipe, a device, a socket) is 75: an existing
// one is refused before it is opened, and the open itself never waits (for
// the other end of a pipe) and never makes a terminal the controlling one.
// A link on a path that the drive allows to be one (Drive::AllowLinks) is
// followed by a plain read-only open with regularOnly, and by nothing else.
std::unique_ptr<HostFile> OpenDosFile(const Drive& drive, std::string_view name, int flags,
                                      bool regularOnly);

// Opens a plain file to be written from its start, made when missing. An
// existing one is opened without being cut, must be a plain file with no
// other name (a second hard link is 75, so that the file it shares its bytes
// with is never touched), and only then is cut to length 0.
std::unique_ptr<HostFile> OpenDosFileToReplace(const Drive& drive, std::string_view name);

// Opens a plain file to be appended to (read and written), made when
// missing with length 0. An existing one with a second hard link is 75, so
// that the file it shares its bytes with is never touched.
std::unique_ptr<HostFile> OpenDosFileToAppend(const Drive& drive, std::string_view name);

// Deletes a file: 76 when a folder of the path is missing, 53 when the file
// is, 75 for a directory or any other refusal. A symbolic link is removed
// itself, never what it points to.
void DeleteDosFile(const Drive& drive, std::string_view name);

// Where appended text goes: the first byte 26 among the last 128 bytes of
// the file, else its end. tail holds the file's bytes from there to the end
// (at most 128), so that they can be put back when a write fails.
struct AppendPoint {
  std::int64_t position = 0;
  std::int64_t size = 0;
  std::string tail;
};
AppendPoint FindAppendPoint(HostFile& file);

// Writes bytes at the append point in one write. When old bytes of the file
// would remain after them (a byte 26 with more bytes behind it was
// overwritten), a byte 26 is written right after the new bytes, so that what
// lay behind the old end mark stays unread. A write that fails or falls
// short puts the old bytes back and cuts the file to its old length before
// the error is raised (disk full: 61), so no torn record is ever left.
void WriteAtAppendPoint(HostFile& file, const AppendPoint& at, std::string bytes);

// The old bytes back at the append point and the old length; best effort.
void RestoreAppendPoint(HostFile& file, const AppendPoint& at);

// An exclusive lock of the whole file, waiting up to ten seconds for another
// holder; 70 when it is still held then. On a file system without locks the
// file is used unlocked.
void LockExclusive(HostFile& file);

// The DosError of a failed open, read or write.
[[noreturn]] void RaiseHostError(int hostErrno, bool lastComponentMissing = true);

}  // namespace dov
