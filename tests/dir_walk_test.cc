// The walk on a file system held in memory whose folders are large: the
// folders come in listing order on any number of threads, and what the
// threads hold ahead of the writer never passes the cap, even when one
// folder alone is larger than it.
#include "platform/dos/dir_walk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/memory_file_system.h"

namespace dov {
namespace {

using testing::MemoryFileSystem;

// A folder of the file system in memory with that many files ("file0",
// "file1", ...: a folder is there as long as a file is in it).
void AddFolder(MemoryFileSystem& fs, const std::string& path, std::size_t files) {
  for (std::size_t i = 0; i < files; ++i)
    fs.Write((path.empty() ? "" : path + "/") + "file" + std::to_string(i), "");
}

std::string Text(const HostPath& path) {
  std::string text;
  for (const std::string& name : path) text += (text.empty() ? "" : "/") + name;
  return text;
}

struct Names : FolderData {
  std::size_t count = 0;
};

constexpr std::size_t kBytesPerName = 100;

// What the pool threads hold as the reader sees it: what they told the walk
// for folders the writer has not taken yet.
struct Ahead {
  std::thread::id writer = std::this_thread::get_id();
  std::mutex mutex;
  std::condition_variable changed;
  std::map<const DirWalk::Folder*, std::size_t> held;
  std::size_t total = 0;

  void Set(const DirWalk::Folder& folder, std::size_t bytes) {
    if (std::this_thread::get_id() == writer) return;
    std::lock_guard<std::mutex> lock(mutex);
    total = total - held[&folder] + bytes;
    held[&folder] = bytes;
    changed.notify_all();
  }
  void Taken(const DirWalk::Folder& folder) {
    std::lock_guard<std::mutex> lock(mutex);
    if (auto it = held.find(&folder); it != held.end()) {
      total -= it->second;
      held.erase(it);
    }
  }
  void WaitFor(std::size_t bytes) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return total >= bytes; });
  }
};

// Reads a folder through the file system, telling the walk what it holds
// every 64 names, as the listing does every 1,024; a large folder shares
// parts of its read with the walk's threads.
DirWalk::Reader ReaderOf(MemoryFileSystem& fs, Ahead* ahead = nullptr) {
  return [&fs, ahead](DirWalk::Folder& folder) {
    std::unique_ptr<HostFolder> dir;
    if (const int e = fs.OpenFolder(folder.path, dir)) throw std::runtime_error(std::to_string(e));
    auto names = std::make_unique<Names>();
    std::string_view name;
    while (dir->Next(name) == 0) {
      HostStat st;
      if (dir->StatEntry(std::string(name), st) != 0) throw std::runtime_error("no stat");
      if (st.kind == HostKind::kFolder) {
        auto sub = std::make_shared<DirWalk::Folder>();
        sub->path = folder.path;
        sub->path.emplace_back(name);
        sub->dosPath = Text(sub->path);
        folder.subfolders.push_back(std::move(sub));
      }
      if (++names->count % 64 == 0) {
        folder.Hold(names->count * kBytesPerName);
        if (ahead) ahead->Set(folder, names->count * kBytesPerName);
      }
    }
    if (names->count > 1000) {
      // A large folder shares work out, as the listing's stat calls are.
      std::vector<std::atomic<int>> ran(16);
      folder.Share(ran.size(), [&](std::size_t part) { ++ran[part]; });
      for (const std::atomic<int>& once : ran)
        if (once != 1) throw std::runtime_error("a part not run once");
    }
    folder.dataBytes = names->count * kBytesPerName / 2;
    folder.data = std::move(names);
    if (ahead) ahead->Set(folder, folder.dataBytes);
  };
}

struct Walked {
  std::vector<std::string> order;
  std::size_t names = 0;
  std::size_t peak = 0;
};

// With waitFor, the writer waits after its second folder until the pool
// holds that many bytes ahead of it (or is stopped by the cap, which is
// more), so that the walk runs against its cap on any machine.
Walked Walk(MemoryFileSystem& fs, int threads, std::size_t cap, std::size_t waitFor = 0,
            const DirWalk::StartThread& startThread = {}) {
  Ahead ahead;
  auto start = std::make_shared<DirWalk::Folder>();
  DirWalk walk(start, ReaderOf(fs, &ahead), threads, cap, startThread);
  Walked walked;
  while (DirWalk::Folder* folder = walk.Next()) {
    ahead.Taken(*folder);
    walked.order.push_back(folder->dosPath);
    walked.names += static_cast<const Names&>(*folder->data).count;
    if (walked.order.size() == 2 && waitFor > 0 && threads > 0) ahead.WaitFor(waitFor);
  }
  walked.peak = walk.PeakAheadBytes();
  return walked;
}

// Eight siblings of 4,000 names (400 kB each while read) below the root,
// each with two small folders, one with a folder of 50,000 names.
void LargeSiblings(MemoryFileSystem& fs) {
  for (int i = 0; i < 8; ++i) {
    const std::string name = "big" + std::to_string(i);
    AddFolder(fs, name, 4000);
    AddFolder(fs, name + "/x", 10);
    AddFolder(fs, name + "/y", 10);
  }
  AddFolder(fs, "big3/y/huge", 50000);
}

TEST(DirWalk, HoldsNoMoreThanTheCapAheadOnAnyNumberOfThreads) {
  MemoryFileSystem fs;
  LargeSiblings(fs);
  constexpr std::size_t kCap = 1u << 20;  // room for about two of the siblings
  const Walked plain = Walk(fs, 0, kCap);
  ASSERT_EQ(plain.order.size(), 1u + 8 * 3 + 1);
  EXPECT_EQ(plain.order[1], "big0");
  EXPECT_EQ(plain.order[2], "big0/x");
  EXPECT_EQ(plain.names, 8 + 8 * (4002 + 20) + 1 + 50000);
  EXPECT_EQ(plain.order[13], "big3/y/huge");
  EXPECT_EQ(plain.peak, 0u);
  for (int threads : {1, 2, 8, 32}) {
    const Walked walked = Walk(fs, threads, kCap, kCap / 2);
    EXPECT_EQ(walked.order, plain.order) << threads;
    EXPECT_EQ(walked.names, plain.names) << threads;
    EXPECT_LE(walked.peak, kCap) << threads;
    EXPECT_GE(walked.peak, kCap / 2) << threads;
  }
}

// Many small folders: more than the walk reads ahead by count, deep and wide.
TEST(DirWalk, GivesManySmallFoldersInListingOrder) {
  MemoryFileSystem fs;
  for (int i = 0; i < 100; ++i) {
    const std::string a = "a" + std::to_string(i);
    AddFolder(fs, a, 1);
    for (int j = 0; j < 50; ++j) AddFolder(fs, a + "/b" + std::to_string(j), 1 + j % 3);
  }
  const Walked plain = Walk(fs, 0, DirWalk::kMaxAheadBytes);
  ASSERT_GT(plain.order.size(), DirWalk::kMaxAhead);
  ASSERT_EQ(plain.order.size(), 1u + 100 * 51);
  for (int threads : {2, 15})
    EXPECT_EQ(Walk(fs, threads, DirWalk::kMaxAheadBytes).order, plain.order) << threads;
}

// A folder that cannot be read fails when the writer comes to it, after
// every folder before it, on any number of threads.
TEST(DirWalk, AFailedReadIsThrownWhenTheWriterComesToIt) {
  MemoryFileSystem fs;
  AddFolder(fs, "a", 3);
  AddFolder(fs, "z", 3);
  for (int threads : {0, 4}) {
    AddFolder(fs, "gone", 3);
    auto start = std::make_shared<DirWalk::Folder>();
    // "gone" is taken away once the root is read, before it can be.
    DirWalk walk(
        start,
        [&, read = ReaderOf(fs)](DirWalk::Folder& folder) {
          read(folder);
          if (folder.path.empty()) fs.RemoveFolder("gone");
        },
        threads);
    ASSERT_NE(walk.Next(), nullptr);
    ASSERT_EQ(walk.Next()->dosPath, "a");
    EXPECT_THROW(walk.Next(), std::runtime_error) << threads;
  }
}

// Threads that cannot be started are left out: none is the plain walk, and
// a few walk as a pool of that many.
TEST(DirWalk, WalksWithTheThreadsThatCouldBeStarted) {
  MemoryFileSystem fs;
  LargeSiblings(fs);
  constexpr std::size_t kCap = 1u << 20;
  const Walked plain = Walk(fs, 0, kCap);
  for (int canStart : {0, 1, 3}) {
    int started = 0;
    const auto startThread = [&](std::function<void()> work) {
      if (started == canStart)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      ++started;
      return std::thread(std::move(work));
    };
    const Walked walked = Walk(fs, 8, kCap, 0, startThread);
    EXPECT_EQ(walked.order, plain.order) << canStart;
    EXPECT_EQ(walked.names, plain.names) << canStart;
    EXPECT_LE(walked.peak, kCap) << canStart;
    if (canStart == 0) {
      EXPECT_EQ(walked.peak, 0u);  // nothing read ahead
    }
  }
}

}  // namespace
}  // namespace dov
