// The lock is held through an open descriptor of the root: it goes with the
// descriptor, so a run that ends in any way (SIGKILL included) never leaves
// it behind, and no lock file is ever left on the drive.
#include "platform/dos/drive_lock.h"

#include <cerrno>

#include "platform/dos/drive.h"
#include "platform/dos/file_ops.h"

namespace dov {

std::optional<DriveLock> DriveLock::TryTake(const Drive& drive) {
  std::unique_ptr<HostFolder> root;
  if (const int e = drive.fileSystem().OpenFolder({}, root)) RaiseHostError(e);
  const int e = root->TryLock();
  if (e == EWOULDBLOCK) return std::nullopt;
  if (e != 0 && e != ENOLCK && e != EINVAL && e != EOPNOTSUPP) RaiseHostError(e);
  return DriveLock(std::move(root));
}

}  // namespace dov
