// The drive's lock: an exclusive flock of drive C's root folder itself (no
// file is made for it), held by a value and let go when the value goes.
#pragma once

#include <memory>
#include <optional>

#include "platform/dos/file_system.h"

namespace dov {

class Drive;

class DriveLock {
 public:
  // One try, without waiting: the lock, or nullopt while another holder has
  // it. On a file system without locks the lock counts as taken. A root that
  // cannot be opened is raised.
  static std::optional<DriveLock> TryTake(const Drive& drive);

  DriveLock(DriveLock&&) = default;
  DriveLock& operator=(DriveLock&&) = default;

 private:
  explicit DriveLock(std::unique_ptr<HostFolder> root) : root_(std::move(root)) {}
  std::unique_ptr<HostFolder> root_;  // the root, open while locked
};

}  // namespace dov
