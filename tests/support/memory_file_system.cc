#include "support/memory_file_system.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace dov::testing {

namespace {

class MemoryFile : public HostFile {
 public:
  MemoryFile(std::shared_ptr<std::string> bytes, bool append)
      : bytes_(std::move(bytes)), append_(append) {}
  int Read(char* data, std::size_t size, std::size_t& got) override {
    ReadAt(data, size, position_, got);
    position_ += static_cast<std::int64_t>(got);
    return 0;
  }
  int ReadAt(char* data, std::size_t size, std::int64_t offset, std::size_t& got) override {
    const auto length = static_cast<std::int64_t>(bytes_->size());
    got = offset >= length ? 0
                           : std::min<std::size_t>(size, static_cast<std::size_t>(length - offset));
    if (got) std::memcpy(data, bytes_->data() + offset, got);
    return 0;
  }
  int Write(const char* data, std::size_t size, std::size_t& written) override {
    if (append_) position_ = static_cast<std::int64_t>(bytes_->size());
    WriteAt(data, size, position_, written);
    position_ += static_cast<std::int64_t>(written);
    return 0;
  }
  int WriteAt(const char* data, std::size_t size, std::int64_t offset,
              std::size_t& written) override {
    const auto end = static_cast<std::size_t>(offset) + size;
    if (bytes_->size() < end) bytes_->resize(end);
    std::memcpy(bytes_->data() + offset, data, size);
    written = size;
    return 0;
  }
  int Stat(HostStat& stat) override {
    stat = HostStat{HostKind::kFile, static_cast<std::int64_t>(bytes_->size()), 0, 1, 1, 1};
    return 0;
  }
  int Truncate(std::int64_t length) override {
    bytes_->resize(static_cast<std::size_t>(length));
    return 0;
  }
  int Sync() override { return 0; }
  int TryLock() override { return 0; }

 private:
  std::shared_ptr<std::string> bytes_;
  bool append_;
  std::int64_t position_ = 0;
};

class MemoryFolder : public HostFolder {
 public:
  MemoryFolder(MemoryFileSystem& fs, std::vector<std::string> names)
      : fs_(fs), names_(std::move(names)) {}
  int Stat(HostStat& stat) override {
    stat = HostStat{HostKind::kFolder, 0, 0, 1, 0, 1};
    return 0;
  }
  int Next(std::string_view& name) override {
    if (next_ == names_.size()) return kFolderEnd;
    name = names_[next_++];
    return 0;
  }
  int StatEntry(const std::string& name, HostStat& stat) override { return fs_.Stat({name}, stat); }
  int TryLock() override { return 0; }

 private:
  MemoryFileSystem& fs_;
  std::vector<std::string> names_;
  std::size_t next_ = 0;
};

}  // namespace

int MemoryFileSystem::OpenFile(const HostPath& path, int flags, std::unique_ptr<HostFile>& file) {
  if (path.size() != 1) return path.empty() ? EISDIR : ENOENT;
  auto it = files_.find(path[0]);
  if (it == files_.end()) {
    if (!(flags & O_CREAT)) return ENOENT;
    it = files_.emplace(path[0], std::make_shared<std::string>()).first;
  } else if ((flags & O_CREAT) && (flags & O_EXCL)) {
    return EEXIST;
  }
  if (flags & O_TRUNC) it->second->clear();
  file = std::make_unique<MemoryFile>(it->second, (flags & O_APPEND) != 0);
  return 0;
}

int MemoryFileSystem::OpenFolder(const HostPath& path, std::unique_ptr<HostFolder>& folder) {
  if (!path.empty()) return files_.count(path[0]) ? ENOTDIR : ENOENT;
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files_) names.push_back(name);
  folder = std::make_unique<MemoryFolder>(*this, std::move(names));
  return 0;
}

int MemoryFileSystem::Stat(const HostPath& path, HostStat& stat) {
  if (path.empty()) {
    stat = HostStat{HostKind::kFolder, 0, 0, 1, 0, 1};
    return 0;
  }
  auto it = files_.find(path[0]);
  if (path.size() != 1 || it == files_.end()) return ENOENT;
  stat = HostStat{HostKind::kFile, static_cast<std::int64_t>(it->second->size()), 0, 1, 1, 1};
  return 0;
}

int MemoryFileSystem::Remove(const HostPath& path) {
  if (path.size() != 1 || files_.erase(path[0]) == 0) return ENOENT;
  return 0;
}

int MemoryFileSystem::FreeBytes(std::int64_t& bytes) {
  bytes = 1 << 30;
  return 0;
}

std::string MemoryFileSystem::Read(const std::string& name) const {
  auto it = files_.find(name);
  return it == files_.end() ? std::string() : *it->second;
}

}  // namespace dov::testing
