// Chains of folders thousands of levels deep, in memory, below one folder
// of another file system that holds everything else: each chain starts with
// a folder of its own name in that folder and goes on with folders of one
// name, each holding one file ("f.txt", 1 byte) and the next folder; the
// deepest holds the file alone. Every entry has the same time. The chains
// stand in for trees too deep to be worth making on a disk.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/file_system.h"

namespace dov::testing {

class DeepChains : public FileSystem {
 public:
  static constexpr std::time_t kTime = 1767225600;
  static constexpr const char* kFile = "f.txt";

  // Chains of depth levels (the first folder is level 1) below top of inner.
  DeepChains(FileSystem& inner, HostPath top, std::vector<std::string> firsts, std::string name,
             std::size_t depth)
      : inner_(inner),
        top_(std::move(top)),
        firsts_(std::move(firsts)),
        name_(std::move(name)),
        depth_(depth) {}

  int OpenFile(const HostPath& path, int flags, std::unique_ptr<HostFile>& file) override {
    return Level(path) ? ENOENT : inner_.OpenFile(path, flags, file);
  }
  int OpenFolder(const HostPath& path, std::unique_ptr<HostFolder>& folder) override {
    if (const std::size_t level = Level(path)) {
      if (level > depth_) return ENOENT;
      std::vector<std::string> names = {kFile};
      if (level < depth_) names.push_back(name_);
      folder = std::make_unique<Folder>(std::move(names), nullptr);
      return 0;
    }
    if (path != top_) return inner_.OpenFolder(path, folder);
    std::unique_ptr<HostFolder> real;
    if (const int e = inner_.OpenFolder(path, real)) return e;
    folder = std::make_unique<Folder>(firsts_, std::move(real));
    return 0;
  }
  int Stat(const HostPath& path, HostStat& stat) override {
    if (const std::size_t level = Level(path)) {
      if (level > depth_) return ENOENT;
      stat = FolderStat();
      return 0;
    }
    return inner_.Stat(path, stat);
  }
  int Remove(const HostPath& path) override { return Level(path) ? EACCES : inner_.Remove(path); }
  int FreeBytes(std::int64_t& bytes) override { return inner_.FreeBytes(bytes); }
  int HoldFolder(const HostPath& path) override {
    return Level(path) ? EOPNOTSUPP : inner_.HoldFolder(path);
  }
  int Rename(const HostPath& from, const HostPath& to) override {
    return Level(from) || Level(to) ? EACCES : inner_.Rename(from, to);
  }
  int SyncFolder(const HostPath& folder) override { return inner_.SyncFolder(folder); }

  // The host path of a chain's folder at a level, below the drive's root.
  std::string HostPathOf(std::size_t chain, std::size_t level) const {
    std::string path;
    for (const std::string& name : top_) path += name + "/";
    path += firsts_[chain];
    for (std::size_t l = 2; l <= level; ++l) path += "/" + name_;
    return path;
  }

 private:
  static HostStat FolderStat() {
    HostStat st;
    st.kind = HostKind::kFolder;
    st.mtime = kTime;
    st.links = 2;
    return st;
  }

  // The folder's names: those given, then the real folder's (if any).
  class Folder : public HostFolder {
   public:
    Folder(std::vector<std::string> names, std::unique_ptr<HostFolder> real)
        : names_(std::move(names)), real_(std::move(real)) {}
    int Stat(HostStat& stat) override {
      if (real_) return real_->Stat(stat);
      stat = FolderStat();
      return 0;
    }
    int Next(std::string_view& name) override {
      if (next_ < names_.size()) {
        name = names_[next_++];
        return 0;
      }
      return real_ ? real_->Next(name) : kFolderEnd;
    }
    int StatEntry(const std::string& name, HostStat& stat) override {
      for (const std::string& own : names_) {
        if (own != name) continue;
        stat = FolderStat();
        if (name == kFile && !real_) {
          stat.kind = HostKind::kFile;
          stat.size = 1;
          stat.links = 1;
        }
        return 0;
      }
      if (real_) return real_->StatEntry(name, stat);
      stat = HostStat{};
      return 0;
    }
    int TryLock() override { return real_ ? real_->TryLock() : 0; }

   private:
    std::vector<std::string> names_;
    std::size_t next_ = 0;
    std::unique_ptr<HostFolder> real_;
  };

  // The level of a chain's folder on the path (0: not in a chain).
  std::size_t Level(const HostPath& path) const {
    if (path.size() <= top_.size() || !std::equal(top_.begin(), top_.end(), path.begin())) return 0;
    const std::string& first = path[top_.size()];
    if (std::find(firsts_.begin(), firsts_.end(), first) == firsts_.end()) return 0;
    for (std::size_t i = top_.size() + 1; i < path.size(); ++i)
      if (path[i] != name_) return depth_ + 1;  // below a chain, but no folder of it
    return path.size() - top_.size();
  }

  FileSystem& inner_;
  HostPath top_;
  std::vector<std::string> firsts_;
  std::string name_;
  std::size_t depth_;
};

}  // namespace dov::testing
