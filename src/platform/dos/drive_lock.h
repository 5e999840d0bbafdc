// A folder's lock: an exclusive flock of the folder itself (no file is made
// for it), held by a value and let go when the value goes. The drive's lock
// is the lock of its root, the start folder.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/dos/file_system.h"

namespace dov {

class Drive;

class DriveLock {
 public:
  // One try, without waiting: the lock of a folder (host names below the
  // root; none for the root), or nullopt while another holder has it. On a
  // file system without locks the lock counts as taken. A folder that
  // cannot be opened is raised. When covering holds the same folder
  // already, the lock is that one's and nothing more is taken (a second
  // lock of one folder would wait for the first).
  static std::optional<DriveLock> TryTake(const Drive& drive, const HostPath& folder = {},
                                          const DriveLock* covering = nullptr);

  DriveLock(DriveLock&&) = default;
  DriveLock& operator=(DriveLock&&) = default;

 private:
  DriveLock(std::unique_ptr<HostFolder> folder, std::uint64_t device, std::uint64_t inode)
      : folder_(std::move(folder)), device_(device), inode_(inode) {}
  std::unique_ptr<HostFolder> folder_;  // the folder, open while locked; none when covered
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

}  // namespace dov
