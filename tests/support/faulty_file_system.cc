/*
 * Puts a checkpoint in front of every file system call it forwards: the call's operation and name
 * go to Check, which counts it, may note it, and looks for an injected fault. An error in the
 * verdict is returned at once and the inner file system is not called; otherwise the call goes on,
 * perhaps with a smaller size. Files and folders opened here are wrapped, so their later calls go
 * through the same Check and share its rules and counters. The wrappers keep a reference to the
 * file system, which must therefore outlive them.
 */
#include "support/faulty_file_system.h"

#include <algorithm>

namespace dov::testing {

namespace {

// Returns a reference, so the empty name for the root has to be a static; a local string would be
// gone by the time the caller reads it.
const std::string& LastOf(const HostPath& path) {
  static const std::string kRoot;
  return path.empty() ? kRoot : path.back();
}

// With a limit of 10, a request for 4096 bytes becomes 10 and one for 4 stays 4; without a limit
// the size is unchanged.
std::size_t Capped(std::size_t size, const std::optional<std::size_t>& most) {
  return most ? std::min(size, *most) : size;
}

class FaultyFile : public HostFile {
 public:
  FaultyFile(std::unique_ptr<HostFile> inner, FaultyFileSystem& fs, std::string name)
      : inner_(std::move(inner)), fs_(fs), name_(std::move(name)) {
    // The wrapper is built only after the inner open has succeeded, so refused opens never enter
    // this count; the destructor takes it back.
    ++fs_.openFiles();
  }
  ~FaultyFile() override { --fs_.openFiles(); }

  int Read(char* data, std::size_t size, std::size_t& got) override {
    // Zeroed before the check, so an injected error reports no bytes moved rather than whatever
    // the caller's variable held.
    got = 0;
    const auto v = fs_.Check(FsOp::kRead, name_);
    return v.error ? v.error : inner_->Read(data, Capped(size, v.most), got);
  }
  int ReadAt(char* data, std::size_t size, std::int64_t offset, std::size_t& got) override {
    got = 0;
    const auto v = fs_.Check(FsOp::kReadAt, name_);
    return v.error ? v.error : inner_->ReadAt(data, Capped(size, v.most), offset, got);
  }
  int Write(const char* data, std::size_t size, std::size_t& written) override {
    written = 0;
    const auto v = fs_.Check(FsOp::kWrite, name_);
    // The inner file is asked for the capped size, so a shortened write really stores only that
    // many bytes and the count reported is the true one.
    return v.error ? v.error : inner_->Write(data, Capped(size, v.most), written);
  }
  int WriteAt(const char* data, std::size_t size, std::int64_t offset,
              std::size_t& written) override {
    written = 0;
    const auto v = fs_.Check(FsOp::kWriteAt, name_);
    return v.error ? v.error : inner_->WriteAt(data, Capped(size, v.most), offset, written);
  }
  int Stat(HostStat& stat) override {
    const auto v = fs_.Check(FsOp::kFileStat, name_);
    return v.error ? v.error : inner_->Stat(stat);
  }
  int Truncate(std::int64_t length) override {
    const auto v = fs_.Check(FsOp::kTruncate, name_);
    return v.error ? v.error : inner_->Truncate(length);
  }
  int Sync() override {
    const auto v = fs_.Check(FsOp::kSync, name_);
    return v.error ? v.error : inner_->Sync();
  }
  int TryLock() override {
    const auto v = fs_.Check(FsOp::kLock, name_);
    return v.error ? v.error : inner_->TryLock();
  }
  int SetOwner(std::uint32_t owner, std::uint32_t group) override {
    const auto v = fs_.Check(FsOp::kSetOwner, name_);
    return v.error ? v.error : inner_->SetOwner(owner, group);
  }
  int SetMode(std::uint32_t mode) override {
    const auto v = fs_.Check(FsOp::kSetMode, name_);
    return v.error ? v.error : inner_->SetMode(mode);
  }

 private:
  std::unique_ptr<HostFile> inner_;
  FaultyFileSystem& fs_;
  std::string name_;
};

class FaultyFolder : public HostFolder {
 public:
  FaultyFolder(std::unique_ptr<HostFolder> inner, FaultyFileSystem& fs, std::string name)
      : inner_(std::move(inner)), fs_(fs), name_(std::move(name)) {}

  int Stat(HostStat& stat) override {
    const auto v = fs_.Check(FsOp::kFolderStat, name_);
    return v.error ? v.error : inner_->Stat(stat);
  }
  int Next(std::string_view& name) override {
    const auto v = fs_.Check(FsOp::kNextName, name_);
    return v.error ? v.error : inner_->Next(name);
  }
  int StatEntry(const std::string& name, HostStat& stat) override {
    // Matched by the entry's own name, where the folder's other calls use the folder's name.
    const auto v = fs_.Check(FsOp::kStatEntry, name);
    if (v.error) return v.error;
    const int e = inner_->StatEntry(name, stat);
    // The time is replaced only in a stat that succeeded; the entry's other fields stay real.
    if (e == 0 && v.mtime) stat.mtime = *v.mtime;
    return e;
  }
  int TryLock() override {
    const auto v = fs_.Check(FsOp::kFolderLock, name_);
    return v.error ? v.error : inner_->TryLock();
  }

 private:
  std::unique_ptr<HostFolder> inner_;
  FaultyFileSystem& fs_;
  std::string name_;
};

}  // namespace

void FaultyFileSystem::Inject(Fault fault) {
  std::lock_guard lock(mutex_);
  // The rule's count starts at 0 here, so its "at" is measured from the injection, not from the
  // calls made before it.
  rules_.push_back(Rule{std::move(fault), 0});
  armed_ = true;
}

// Drops the rules only: the call counts, the fired count and the recorded calls all stay.
void FaultyFileSystem::Clear() {
  std::lock_guard lock(mutex_);
  rules_.clear();
  armed_ = false;
}

std::int64_t FaultyFileSystem::Calls(FsOp op) const {
  return calls_[static_cast<std::size_t>(op)].load(std::memory_order_relaxed);
}

std::int64_t FaultyFileSystem::Fired() const {
  std::lock_guard lock(mutex_);
  return fired_;
}

void FaultyFileSystem::Record(bool on) {
  std::lock_guard lock(mutex_);
  // Turning recording off keeps the list, so it can still be read afterwards.
  if (on) recorded_.clear();
  recording_ = on;
}

std::vector<FaultyFileSystem::Call> FaultyFileSystem::Recorded() const {
  std::lock_guard lock(mutex_);
  return recorded_;
}

FaultyFileSystem::Verdict FaultyFileSystem::Check(FsOp op, const std::string& name) {
  calls_[static_cast<std::size_t>(op)].fetch_add(1, std::memory_order_relaxed);
  if (recording_.load(std::memory_order_acquire)) {
    std::lock_guard lock(mutex_);
    recorded_.push_back(Call{op, name});
  }
  Verdict verdict;
  // With no faults injected the rules are skipped without taking the lock.
  if (!armed_.load(std::memory_order_acquire)) return verdict;
  std::lock_guard lock(mutex_);
  // The first rule in order of injection whose turn has come decides the whole verdict; effects of
  // several rules are not merged.
  bool fired = false;
  for (Rule& rule : rules_) {
    const Fault& f = rule.fault;
    if (f.op != op || (!f.name.empty() && f.name != name)) continue;
    // Counted even when an earlier rule has already decided this call, so each rule's position
    // stays true to the calls made. A one-time rule whose turn falls on such a call is used up
    // without effect.
    ++rule.matched;
    // With at = 2, the first match (1 < 2) passes and the second fires; the third (3 > 2) fires
    // only if the rule goes onwards.
    if (fired || rule.matched < f.at || (rule.matched > f.at && !f.onwards)) continue;
    fired = true;
    verdict.error = f.error;
    verdict.most = f.most;
    verdict.mtime = f.mtime;
  }
  // Raised at most once per call, however many rules matched; a replaced entry time counts too.
  if (fired) ++fired_;
  return verdict;
}

int FaultyFileSystem::OpenFile(const HostPath& path, int flags, std::unique_ptr<HostFile>& file) {
  const Verdict v = Check(FsOp::kOpen, LastOf(path));
  if (v.error) return v.error;
  std::unique_ptr<HostFile> inner;
  if (const int e = inner_.OpenFile(path, flags, inner)) return e;
  // The caller's pointer is set only on success; both error returns above leave it as it was.
  file = std::make_unique<FaultyFile>(std::move(inner), *this, LastOf(path));
  return 0;
}

int FaultyFileSystem::OpenFolder(const HostPath& path, std::unique_ptr<HostFolder>& folder) {
  const Verdict v = Check(FsOp::kOpenFolder, LastOf(path));
  if (v.error) return v.error;
  std::unique_ptr<HostFolder> inner;
  if (const int e = inner_.OpenFolder(path, inner)) return e;
  folder = std::make_unique<FaultyFolder>(std::move(inner), *this, LastOf(path));
  return 0;
}

int FaultyFileSystem::Stat(const HostPath& path, HostStat& stat) {
  const Verdict v = Check(FsOp::kStat, LastOf(path));
  return v.error ? v.error : inner_.Stat(path, stat);
}

int FaultyFileSystem::Remove(const HostPath& path) {
  const Verdict v = Check(FsOp::kRemove, LastOf(path));
  return v.error ? v.error : inner_.Remove(path);
}

int FaultyFileSystem::FreeBytes(std::int64_t& bytes) {
  // There is no path here, so the name is empty and only a fault without a name can match.
  const Verdict v = Check(FsOp::kFreeBytes, "");
  return v.error ? v.error : inner_.FreeBytes(bytes);
}

int FaultyFileSystem::HoldFolder(const HostPath& path) {
  const Verdict v = Check(FsOp::kHoldFolder, LastOf(path));
  return v.error ? v.error : inner_.HoldFolder(path);
}

int FaultyFileSystem::OpenLinkedFile(const HostPath& path, std::unique_ptr<HostFile>& file) {
  // Shares the count and the faults of ordinary opens, so a fault on the second open can fall on
  // either kind.
  const Verdict v = Check(FsOp::kOpen, LastOf(path));
  if (v.error) return v.error;
  std::unique_ptr<HostFile> inner;
  if (const int e = inner_.OpenLinkedFile(path, inner)) return e;
  file = std::make_unique<FaultyFile>(std::move(inner), *this, LastOf(path));
  return 0;
}

int FaultyFileSystem::Rename(const HostPath& from, const HostPath& to) {
  // A fault named for the old name does not fire: renaming a.tmp to a.dat is matched as a.dat.
  const Verdict v = Check(FsOp::kRename, LastOf(to));
  return v.error ? v.error : inner_.Rename(from, to);
}

int FaultyFileSystem::SyncFolder(const HostPath& folder) {
  const Verdict v = Check(FsOp::kSyncFolder, LastOf(folder));
  return v.error ? v.error : inner_.SyncFolder(folder);
}

int FaultyFileSystem::CanWrite(const HostPath& folder) {
  const Verdict v = Check(FsOp::kCanWrite, LastOf(folder));
  return v.error ? v.error : inner_.CanWrite(folder);
}

int FaultyFileSystem::RemoveAtSignal(const HostPath& path, std::uint64_t device,
                                     std::uint64_t inode) {
  const Verdict v = Check(FsOp::kRemoveAtSignal, LastOf(path));
  return v.error ? v.error : inner_.RemoveAtSignal(path, device, inode);
}

}  // namespace dov::testing
