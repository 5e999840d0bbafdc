// Drive C on the host's disk: every path resolved from descriptors opened once,
// the root's and the held folders', never following a link below them.
#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <mutex>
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
  int HoldFolder(const HostPath& path) override;
  int OpenLinkedFile(const HostPath& path, std::unique_ptr<HostFile>& file) override;
  int CanWrite(const HostPath& folder) override;
  // The folder of the file is opened (or its descriptor copied) for the
  // handler of signal_removal.h.
  int RemoveAtSignal(const HostPath& path, std::uint64_t device, std::uint64_t inode) override;

  static constexpr std::size_t kMostHeld = 8;

 private:
  // Where a path is resolved from: the root or a held folder, and how many
  // of the path's components it stands for.
  struct Base {
    int fd;
    std::size_t depth;
  };
  // A folder's descriptor, closed at the end unless it is the root's or a
  // held folder's.
  struct Dir {
    int fd = -1;
    bool owned = false;
    Dir() = default;
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;
    ~Dir();
  };
  struct Held {
    HostPath path;
    int fd = -1;
  };

  Base BaseOf(std::span<const std::string> path) const;
  // A descriptor of root/path opened with flags (O_CLOEXEC added), or
  // -errno; a link anywhere on the path is ELOOP.
  int OpenBelow(std::span<const std::string> path, int flags, mode_t mode) const;
  int WalkBelow(int dirFd, std::span<const std::string> path, int flags, mode_t mode) const;
  // The folder that holds the last component of a path, or an errno.
  int OpenParent(const HostPath& path, Dir& parent) const;

  int rootFd_ = -1;
  int rootError_ = 0;
  bool kernelResolves_ = false;
  // Held folders: an entry is written once, before the count that shows it.
  std::array<Held, kMostHeld> held_;
  std::atomic<std::size_t> heldCount_{0};
  std::mutex holding_;  // one HoldFolder at a time
};

}  // namespace dov
