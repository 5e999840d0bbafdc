// A file system that passes every call on to another one, except those a
// test has chosen to fail: any operation, with any errno, at the n-th call
// that matches (or from it on), optionally only for paths that end in a
// given host name; a read or write can also be made short. With no faults
// it changes nothing but for counting the calls.
//
// A fault matches by the last component of a path: the file's own for the
// calls on an open file, the folder's for the names read from it, the
// entry's for the stat of an entry (the root's is ""; a fault without a
// name matches every path). Each fault counts its own matching calls. The
// calls are counted (and, when asked, noted in order) and the faults kept
// under a lock, so the file system may be used from several threads at once.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/file_system.h"

namespace dov::testing {

enum class FsOp {
  kOpen,        // FileSystem::OpenFile
  kOpenFolder,  // FileSystem::OpenFolder
  kStat,        // FileSystem::Stat
  kRemove,
  kFreeBytes,
  kNextName,    // HostFolder::Next
  kStatEntry,   // HostFolder::StatEntry
  kFolderStat,  // HostFolder::Stat
  kFileStat,    // HostFile::Stat
  kRead,
  kReadAt,
  kWrite,
  kWriteAt,
  kTruncate,
  kSync,
  kLock,
  kFolderLock,  // HostFolder::TryLock
  kHoldFolder,  // FileSystem::HoldFolder
  kRename,      // FileSystem::Rename (matched by the name renamed to)
  kSyncFolder,  // FileSystem::SyncFolder
  kSetOwner,    // HostFile::SetOwner
  kSetMode,     // HostFile::SetMode
  kCanWrite,    // FileSystem::CanWrite
  kRemoveAtSignal,
};
inline constexpr std::size_t kFsOps = static_cast<std::size_t>(FsOp::kRemoveAtSignal) + 1;

// What to fail: made by Fail or Shorten, narrowed by On, At and Onwards
// (Fail(FsOp::kRead, EIO).On("index.dat").At(2) fails the second read of
// index.dat).
struct Fault {
  FsOp op = FsOp::kOpen;
  int error = 0;                     // the errno the call fails with; 0: a short read or write
  std::optional<std::size_t> most;   // a read or write moves at most this many bytes
  std::optional<std::time_t> mtime;  // a stat of an entry gives this time
  std::string name;                  // only paths that end in this host name; empty: every path
  int at = 1;                        // the at-th matching call, counted from 1
  bool onwards = false;              // and every matching call after it

  Fault& On(std::string hostName) {
    name = std::move(hostName);
    return *this;
  }
  Fault& At(int n) {
    at = n;
    return *this;
  }
  Fault& Onwards() {
    onwards = true;
    return *this;
  }
};

// The call fails with the errno.
inline Fault Fail(FsOp op, int error) {
  Fault f;
  f.op = op;
  f.error = error;
  return f;
}

// A stat of an entry gives that time (and succeeds).
inline Fault Backdate(std::time_t mtime) {
  Fault f;
  f.op = FsOp::kStatEntry;
  f.mtime = mtime;
  return f;
}

// A read or write moves at most most bytes (and succeeds).
inline Fault Shorten(FsOp op, std::size_t most) {
  Fault f;
  f.op = op;
  f.most = most;
  return f;
}

class FaultyFileSystem : public FileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& inner) : inner_(inner) {}

  void Inject(Fault fault);
  void Clear();
  // The calls of an operation so far, failed ones included.
  std::int64_t Calls(FsOp op) const;
  // How many calls the faults have failed or shortened.
  std::int64_t Fired() const;
  // The files open now: each open until its file is closed.
  int OpenFiles() const { return openFiles_.load(); }
  // A call as it was made: its operation and the name it matches by.
  struct Call {
    FsOp op;
    std::string name;
  };
  // While on, every call is noted in the order the calls are made (each
  // before it goes on to the file system below); turned on, it starts anew.
  void Record(bool on);
  std::vector<Call> Recorded() const;

  int OpenFile(const HostPath& path, int flags, std::unique_ptr<HostFile>& file) override;
  int OpenFolder(const HostPath& path, std::unique_ptr<HostFolder>& folder) override;
  int Stat(const HostPath& path, HostStat& stat) override;
  int Remove(const HostPath& path) override;
  int FreeBytes(std::int64_t& bytes) override;
  int HoldFolder(const HostPath& path) override;
  // Counted and failed as an OpenFile.
  int OpenLinkedFile(const HostPath& path, std::unique_ptr<HostFile>& file) override;
  int Rename(const HostPath& from, const HostPath& to) override;
  int SyncFolder(const HostPath& folder) override;
  int CanWrite(const HostPath& folder) override;
  int RemoveAtSignal(const HostPath& path, std::uint64_t device, std::uint64_t inode) override;

  // What a call is to do: fail with error (when not 0), move at most most
  // bytes, or give a stat that time. Used by the open files and folders.
  struct Verdict {
    int error = 0;
    std::optional<std::size_t> most;
    std::optional<std::time_t> mtime;
  };
  Verdict Check(FsOp op, const std::string& name);
  // Kept by the open files.
  std::atomic<int>& openFiles() { return openFiles_; }

 private:
  struct Rule {
    Fault fault;
    int matched = 0;
  };

  FileSystem& inner_;
  std::array<std::atomic<std::int64_t>, kFsOps> calls_{};
  std::atomic<bool> armed_{false};  // any fault injected
  std::atomic<bool> recording_{false};
  std::vector<Call> recorded_;  // under mutex_
  std::atomic<int> openFiles_{0};
  mutable std::mutex mutex_;
  std::vector<Rule> rules_;
  std::int64_t fired_ = 0;
};

}  // namespace dov::testing
