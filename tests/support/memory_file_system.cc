/*
 * Keeps each file as a string held by shared pointer in one map, keyed by its joined path. An open
 * file shares that string, so handles on one name see each other's writes, and Remove only takes
 * the name away: bytes stay until the last handle goes. Folders have no entries of their own;
 * IsFolder infers them from names below a prefix, so a folder vanishes with its last file. Calls
 * return 0 or an errno value.
 */
#include "support/memory_file_system.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace dov::testing {

namespace {

class MemoryFile : public HostFile {
 public:
  // The string is shared with the map, while the position belongs to this handle alone.
  MemoryFile(std::shared_ptr<std::string> bytes, bool append)
      : bytes_(std::move(bytes)), append_(append) {}
  int Read(char* data, std::size_t size, std::size_t& got) override {
    ReadAt(data, size, position_, got);
    position_ += static_cast<std::int64_t>(got);
    return 0;
  }
  int ReadAt(char* data, std::size_t size, std::int64_t offset, std::size_t& got) override {
    // At or past the end nothing is read and the call still succeeds. With 10 bytes, offset 8 and
    // size 4, got is 2.
    const auto length = static_cast<std::int64_t>(bytes_->size());
    got = offset >= length ? 0
                           : std::min<std::size_t>(size, static_cast<std::size_t>(length - offset));
    if (got) std::memcpy(data, bytes_->data() + offset, got);
    return 0;
  }
  int Write(const char* data, std::size_t size, std::size_t& written) override {
    // Append mode moves to the current end before each write, even if another handle has
    // lengthened the file since, and leaves the position there for later reads.
    if (append_) position_ = static_cast<std::int64_t>(bytes_->size());
    WriteAt(data, size, position_, written);
    position_ += static_cast<std::int64_t>(written);
    return 0;
  }
  int WriteAt(const char* data, std::size_t size, std::int64_t offset,
              std::size_t& written) override {
    const auto end = static_cast<std::size_t>(offset) + size;
    // Writing past the end fills the gap with zero bytes: 3 bytes, offset 5 and size 2 give a
    // length of 7, with bytes 3 and 4 zero.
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

// {"kestrum", "users"} gives "kestrum/users"; the root, an empty path, gives "".
std::string Joined(const HostPath& path) {
  std::string joined;
  for (const std::string& name : path) joined += (joined.empty() ? "" : "/") + name;
  return joined;
}

class MemoryFolder : public HostFolder {
 public:
  MemoryFolder(MemoryFileSystem& fs, HostPath path, std::vector<std::string> names)
      : fs_(fs), path_(std::move(path)), names_(std::move(names)) {}
  int Stat(HostStat& stat) override {
    stat = HostStat{HostKind::kFolder, 0, 0, 1, 0, 1};
    return 0;
  }
  int Next(std::string_view& name) override {
    if (next_ == names_.size()) return kFolderEnd;
    // The view points into names_, which is left unchanged after construction, so it holds while
    // this folder object lives.
    name = names_[next_++];
    return 0;
  }
  int StatEntry(const std::string& name, HostStat& stat) override {
    HostPath path = path_;
    path.push_back(name);
    // The names were copied at opening but this asks the live map, so an entry removed since gives
    // ENOENT.
    return fs_.Stat(path, stat);
  }
  int TryLock() override { return 0; }

 private:
  MemoryFileSystem& fs_;
  HostPath path_;
  std::vector<std::string> names_;
  std::size_t next_ = 0;
};

}  // namespace

bool MemoryFileSystem::IsFolder(const std::string& path) const {
  // Names sharing a prefix are neighbours in the sorted map, so the first one not below "path/"
  // settles the question. The root counts as a folder even with no files.
  const auto it = files_.lower_bound(path + "/");
  return path.empty() || (it != files_.end() && it->first.starts_with(path + "/"));
}

int MemoryFileSystem::OpenFile(const HostPath& path, int flags, std::unique_ptr<HostFile>& file) {
  const std::string name = Joined(path);
  // This also turns away the empty path, so the end() - 1 below has a component to drop.
  if (IsFolder(name)) return EISDIR;
  auto it = files_.find(name);
  if (it == files_.end()) {
    HostPath folder(path.begin(), path.end() - 1);
    if (!(flags & O_CREAT) || !IsFolder(Joined(folder))) return ENOENT;
    it = files_.emplace(name, std::make_shared<std::string>()).first;
  } else if ((flags & O_CREAT) && (flags & O_EXCL)) {
    return EEXIST;
  }
  if (flags & O_TRUNC) it->second->clear();
  file = std::make_unique<MemoryFile>(it->second, (flags & O_APPEND) != 0);
  return 0;
}

int MemoryFileSystem::OpenFolder(const HostPath& path, std::unique_ptr<HostFolder>& folder) {
  const std::string name = Joined(path);
  if (!IsFolder(name)) return files_.count(name) ? ENOTDIR : ENOENT;
  // The root's prefix is empty, so its walk covers the whole map.
  const std::string prefix = name.empty() ? "" : name + "/";
  std::vector<std::string> names;
  for (auto it = files_.lower_bound(prefix); it != files_.end() && it->first.starts_with(prefix);
       ++it) {
    // For "kestrum/users/notes.txt" under "kestrum/" this gives "users". With no further slash the
    // length is huge and substr stops at the end of the name.
    const std::string child =
        it->first.substr(prefix.size(), it->first.find('/', prefix.size()) - prefix.size());
    if (names.empty() || names.back() != child) names.push_back(child);
  }
  folder = std::make_unique<MemoryFolder>(*this, path, std::move(names));
  return 0;
}

int MemoryFileSystem::Stat(const HostPath& path, HostStat& stat) {
  const std::string name = Joined(path);
  if (IsFolder(name)) {
    stat = HostStat{HostKind::kFolder, 0, 0, 1, 0, 1};
    return 0;
  }
  auto it = files_.find(name);
  if (it == files_.end()) return ENOENT;
  stat = HostStat{HostKind::kFile, static_cast<std::int64_t>(it->second->size()), 0, 1, 1, 1};
  return 0;
}

int MemoryFileSystem::Remove(const HostPath& path) {
  if (files_.erase(Joined(path)) == 0) return ENOENT;
  return 0;
}

void MemoryFileSystem::RemoveFolder(const std::string& name) {
  const std::string prefix = name + "/";
  for (auto it = files_.lower_bound(prefix); it != files_.end() && it->first.starts_with(prefix);)
    it = files_.erase(it);
}

int MemoryFileSystem::FreeBytes(std::int64_t& bytes) {
  // A fixed 1 GiB; writing files does not lower it.
  bytes = 1 << 30;
  return 0;
}

std::string MemoryFileSystem::Read(const std::string& name) const {
  auto it = files_.find(name);
  return it == files_.end() ? std::string() : *it->second;
}

}  // namespace dov::testing
