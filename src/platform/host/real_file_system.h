// Drive C on the host's disk. The root folder is opened once, when the file
// system is made, and every path is resolved from that descriptor, never
// from a path name again: a start folder that is renamed, or replaced by a
// symbolic link while the program runs, leads to no file outside the drive.
//
// Resolution refuses every symbolic link on the way, the last component
// included (ELOOP), and a component that is empty, ".", ".." or holds a "/"
// or a NUL byte names nothing (ENOENT). Where the kernel has openat2 a path
// is resolved in one call, beneath the root and without links; otherwise
// (an old kernel, or a filter that refuses the call) each folder on the way
// is opened in turn from the root's descriptor without following a link,
// and the last component likewise. Which of the two is used is decided once,
// when the file system is made.
//
// The file system holds no state but its root's descriptor, so it may be
// used from several threads at once.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <span>

#include "platform/dos/file_system.h"

namespace dov {

class RealFileSystem : public FileSystem {
 public:
  enum class Resolution {
    kBest,  // openat2 where the kernel has it
    kWalk,  // each component opened in turn
  };

  // Opens the root. When it cannot be opened (or has been removed) every
  // operation fails with rootError().
  explicit RealFileSystem(const std::filesystem::path& root,
                          Resolution resolution = Resolution::kBest);
  ~RealFileSystem() override;
  RealFileSystem(const RealFileSystem&) = delete;
  RealFileSystem& operator=(const RealFileSystem&) = delete;

  // 0, or the errno of opening the root.
  int rootError() const { return rootError_; }
  // True when paths are resolved one component at a time.
  bool walksComponents() const { return !kernelResolves_; }

  int OpenFile(const HostPath& path, int flags, std::unique_ptr<HostFile>& file) override;
  int OpenFolder(const HostPath& path, std::unique_ptr<HostFolder>& folder) override;
  int Stat(const HostPath& path, HostStat& stat) override;
  int Remove(const HostPath& path) override;
  int FreeBytes(std::int64_t& bytes) override;
  int Rename(const HostPath& from, const HostPath& to) override;
  int SyncFolder(const HostPath& folder) override;

 private:
  // A descriptor of root/path opened with flags (O_CLOEXEC added), or
  // -errno; a link anywhere on the path is ELOOP.
  int OpenBelow(std::span<const std::string> path, int flags, mode_t mode) const;
  int WalkBelow(std::span<const std::string> path, int flags, mode_t mode) const;
  // The folder that holds the last component of a path: a descriptor to
  // close, or the root's (not to be closed), or -errno.
  int OpenParent(const HostPath& path) const;

  int rootFd_ = -1;
  int rootError_ = 0;
  bool kernelResolves_ = false;
};

}  // namespace dov
