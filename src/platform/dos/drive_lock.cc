// The lock is held through an open descriptor of the folder: it goes with
// the descriptor, so a run that ends in any way (SIGKILL included) never
// leaves it behind, and no lock file is ever left on the drive. Two start
// folders whose users folders are links to one share lock the same folder,
// so their runs take turns there as two runs on one drive do.
#include "platform/dos/drive_lock.h"

#include <cerrno>

#include "platform/dos/drive.h"
#include "platform/dos/file_ops.h"

namespace dov {

std::optional<DriveLock> DriveLock::TryTake(const Drive& drive, const HostPath& path,
                                            const DriveLock* covering) {
  std::unique_ptr<HostFolder> folder;
  if (const int e = drive.fileSystem().OpenFolder(path, folder)) RaiseHostError(e, false);
  HostStat st;
  if (const int e = folder->Stat(st)) RaiseHostError(e, false);
  if (covering && covering->device_ == st.device && covering->inode_ == st.inode)
    return DriveLock(nullptr, st.device, st.inode);
  const int e = folder->TryLock();
  if (e == EWOULDBLOCK) return std::nullopt;
  // EBADF: a network file system that locks only files open for writing.
  if (e != 0 && e != ENOLCK && e != EINVAL && e != EOPNOTSUPP && e != EBADF) RaiseHostError(e);
  return DriveLock(std::move(folder), st.device, st.inode);
}

}  // namespace dov
