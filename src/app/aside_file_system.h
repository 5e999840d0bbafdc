// The disk as the modes outside the browser see it on a users folder that
// cannot be written: every call goes to the disk, but for the files set
// aside, which live in the process's memory and never reach the disk.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/dos/file_system.h"

namespace dov {

class AsideFileSystem : public FileSystem {
 public:
  explicit AsideFileSystem(FileSystem& disk) : disk_(disk) {}

  // From now on the file at path is a file in memory: missing until it is
  // made (present: there already, and empty). It is never listed in its
  // folder.
  void SetAside(const HostPath& path, bool present);

  int OpenFile(const HostPath& path, int flags, std::unique_ptr<HostFile>& file) override;
  int OpenFolder(const HostPath& path, std::unique_ptr<HostFolder>& folder) override {
    return disk_.OpenFolder(path, folder);
  }
  int Stat(const HostPath& path, HostStat& stat) override;
  int Remove(const HostPath& path) override;
  int FreeBytes(std::int64_t& bytes) override { return disk_.FreeBytes(bytes); }
  int HoldFolder(const HostPath& path) override { return disk_.HoldFolder(path); }
  int OpenLinkedFile(const HostPath& path, std::unique_ptr<HostFile>& file) override;
  int Rename(const HostPath& from, const HostPath& to) override;
  int SyncFolder(const HostPath& folder) override { return disk_.SyncFolder(folder); }
  int CanWrite(const HostPath& folder) override { return disk_.CanWrite(folder); }
  // A file set aside is never on the disk: none is named then.
  int RemoveAtSignal(const HostPath& path, std::uint64_t device, std::uint64_t inode) override {
    return Find(path) ? disk_.RemoveAtSignal({}, 0, 0) : disk_.RemoveAtSignal(path, device, inode);
  }

 private:
  struct Aside {
    bool present = false;
    std::shared_ptr<std::string> bytes = std::make_shared<std::string>();
    std::uint64_t inode = 0;
  };
  Aside* Find(const HostPath& path);

  FileSystem& disk_;
  std::map<HostPath, Aside> aside_;
};

}  // namespace dov
