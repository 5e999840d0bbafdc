// Files set aside: their bytes are a string shared by the open files and
// the entry. An open file reads and writes at its position or at an offset
// as a file on the disk does; the lock is always free, the flush a no-op.
// The files stand on a device number of their own, so none is ever taken
// for a file of the disk.
#include "app/aside_file_system.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>

namespace dov {

namespace {

constexpr std::uint64_t kAsideDevice = ~std::uint64_t{0};

class AsideFile : public HostFile {
 public:
  AsideFile(std::shared_ptr<std::string> bytes, std::uint64_t inode)
      : bytes_(std::move(bytes)), inode_(inode) {}
  int Read(char* data, std::size_t size, std::size_t& got) override {
    const int e = ReadAt(data, size, position_, got);
    position_ += static_cast<std::int64_t>(got);
    return e;
  }
  int ReadAt(char* data, std::size_t size, std::int64_t offset, std::size_t& got) override {
    got = 0;
    if (offset < 0) return EINVAL;
    const std::string& b = *bytes_;
    const auto at = static_cast<std::size_t>(offset);
    got = at < b.size() ? std::min(size, b.size() - at) : 0;
    if (got > 0) std::memcpy(data, b.data() + at, got);
    return 0;
  }
  int Write(const char* data, std::size_t size, std::size_t& written) override {
    const int e = WriteAt(data, size, position_, written);
    position_ += static_cast<std::int64_t>(written);
    return e;
  }
  int WriteAt(const char* data, std::size_t size, std::int64_t offset,
              std::size_t& written) override {
    written = 0;
    if (offset < 0) return EINVAL;
    std::string& b = *bytes_;
    const auto at = static_cast<std::size_t>(offset);
    try {
      if (b.size() < at + size) b.resize(at + size);
    } catch (const std::bad_alloc&) {
      return ENOSPC;  // the memory is this file's disk
    }
    std::memcpy(b.data() + at, data, size);
    written = size;
    return 0;
  }
  int Stat(HostStat& stat) override {
    stat.kind = HostKind::kFile;
    stat.size = static_cast<std::int64_t>(bytes_->size());
    stat.mtime = std::time(nullptr);
    stat.device = kAsideDevice;
    stat.inode = inode_;
    stat.links = 1;
    return 0;
  }
  int Truncate(std::int64_t length) override {
    if (length < 0) return EINVAL;
    bytes_->resize(static_cast<std::size_t>(length));
    return 0;
  }
  int Sync() override { return 0; }
  int TryLock() override { return 0; }

 private:
  std::shared_ptr<std::string> bytes_;
  std::uint64_t inode_;
  std::int64_t position_ = 0;
};

}  // namespace

void AsideFileSystem::SetAside(const HostPath& path, bool present) {
  Aside& a = aside_[path];
  a.present = present;
  a.bytes->clear();
  a.inode = aside_.size();
}

AsideFileSystem::Aside* AsideFileSystem::Find(const HostPath& path) {
  const auto it = aside_.find(path);
  return it == aside_.end() ? nullptr : &it->second;
}

int AsideFileSystem::OpenFile(const HostPath& path, int flags, std::unique_ptr<HostFile>& file) {
  Aside* a = Find(path);
  if (!a) return disk_.OpenFile(path, flags, file);
  if (!a->present && (flags & O_CREAT) == 0) return ENOENT;
  if (a->present && (flags & O_CREAT) != 0 && (flags & O_EXCL) != 0) return EEXIST;
  if (!a->present) {
    a->present = true;
    a->bytes->clear();
  }
  if ((flags & O_TRUNC) != 0) a->bytes->clear();
  file = std::make_unique<AsideFile>(a->bytes, a->inode);
  return 0;
}

int AsideFileSystem::OpenLinkedFile(const HostPath& path, std::unique_ptr<HostFile>& file) {
  if (Find(path)) return OpenFile(path, O_RDONLY, file);
  return disk_.OpenLinkedFile(path, file);
}

int AsideFileSystem::Stat(const HostPath& path, HostStat& stat) {
  Aside* a = Find(path);
  if (!a) return disk_.Stat(path, stat);
  if (!a->present) return ENOENT;
  return AsideFile(a->bytes, a->inode).Stat(stat);
}

int AsideFileSystem::Remove(const HostPath& path) {
  Aside* a = Find(path);
  if (!a) return disk_.Remove(path);
  if (!a->present) return ENOENT;
  a->present = false;
  a->bytes = std::make_shared<std::string>();  // open files keep the old bytes
  return 0;
}

int AsideFileSystem::Rename(const HostPath& from, const HostPath& to) {
  if (Find(from) || Find(to)) return EROFS;
  return disk_.Rename(from, to);
}

}  // namespace dov
