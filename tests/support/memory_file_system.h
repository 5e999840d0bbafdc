// Drive C in memory, for the phases that read and write files: plain files,
// named by their path below the root ("kestrum/users/notes.txt"), and the
// folders that hold them, which are there as long as a file below them is.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/file_system.h"

namespace dov::testing {

class MemoryFileSystem : public FileSystem {
 public:
  int OpenFile(const HostPath& path, int flags, std::unique_ptr<HostFile>& file) override;
  int OpenFolder(const HostPath& path, std::unique_ptr<HostFolder>& folder) override;
  int Stat(const HostPath& path, HostStat& stat) override;
  int Remove(const HostPath& path) override;
  int FreeBytes(std::int64_t& bytes) override;

  void Write(const std::string& name, std::string_view bytes) {
    files_[name] = std::make_shared<std::string>(bytes);
  }
  bool Exists(const std::string& name) const { return files_.count(name) != 0; }
  std::string Read(const std::string& name) const;
  // Every file below the folder name goes.
  void RemoveFolder(const std::string& name);

 private:
  bool IsFolder(const std::string& path) const;
  std::map<std::string, std::shared_ptr<std::string>> files_;
};

}  // namespace dov::testing
