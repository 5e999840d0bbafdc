// The fault-injecting file system that the other tests rely on.
#include "support/faulty_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "platform/host/real_file_system.h"
#include "support/temp_dir.h"

namespace dov::testing {
namespace {

// Each test works on a real temporary tree: the faults sit in front of a disk rooted at that
// folder, so a call that no rule matches gives the disk's own result.
class Faulty : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("a.txt", "aaaaaaaa");
    dir_.Write("sub/b.txt", "bbbbbbbb");
  }
  // Returns the error number, 0 for success; the file is closed again on return, so repeated opens
  // are independent.
  int Open(const HostPath& path) {
    std::unique_ptr<HostFile> file;
    return faults_.OpenFile(path, O_RDONLY, file);
  }

  // The order matters: each member is built from the one above it, and they are destroyed in
  // reverse.
  TempDir dir_;
  RealFileSystem disk_{dir_.path()};
  FaultyFileSystem faults_{disk_};
};

TEST_F(Faulty, FailsTheMatchingCallsOnly) {
  // Without Onwards the rule fires once. The opens alternate between the files, so the second open
  // of b.txt is the third overall: a rule counts only calls on its own name.
  faults_.Inject(Fail(FsOp::kOpen, EIO).On("b.txt").At(2));
  faults_.Inject(Fail(FsOp::kOpen, EMFILE).On("a.txt").At(2).Onwards());
  std::vector<int> b, a;
  for (int i = 0; i < 4; ++i) {
    b.push_back(Open({"sub", "b.txt"}));
    a.push_back(Open({"a.txt"}));
  }
  EXPECT_EQ(b, (std::vector<int>{0, EIO, 0, 0}));
  EXPECT_EQ(a, (std::vector<int>{0, EMFILE, EMFILE, EMFILE}));
  EXPECT_EQ(faults_.Fired(), 4);
  // Failed calls count too: four opens of each file, of which 1 + 3 failed.
  EXPECT_EQ(faults_.Calls(FsOp::kOpen), 8);
  HostStat st;
  EXPECT_EQ(faults_.Stat({"a.txt"}, st), 0) << "another operation";
  faults_.Clear();
  EXPECT_EQ(Open({"a.txt"}), 0);
}

TEST_F(Faulty, OpenFilesAndFoldersFailByTheirOwnName) {
  faults_.Inject(Fail(FsOp::kReadAt, EIO).On("a.txt"));
  faults_.Inject(Shorten(FsOp::kRead, 3).On("a.txt"));
  // The folder's own name selects Next, while StatEntry goes by the entry's name.
  faults_.Inject(Fail(FsOp::kNextName, ENOMEM).On("sub").At(2));
  faults_.Inject(Fail(FsOp::kStatEntry, EACCES).On("b.txt"));
  std::unique_ptr<HostFile> file;
  ASSERT_EQ(faults_.OpenFile({"a.txt"}, O_RDONLY, file), 0);
  char bytes[8];
  std::size_t got = 0;
  EXPECT_EQ(file->ReadAt(bytes, sizeof bytes, 0, got), EIO);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(file->Read(bytes, sizeof bytes, got), 0);
  EXPECT_EQ(got, 3u) << "a short read";
  // The short read moved the position by 3 of the 8 bytes and used up its rule.
  EXPECT_EQ(file->Read(bytes, sizeof bytes, got), 0);
  EXPECT_EQ(got, 5u) << "the rest";

  std::unique_ptr<HostFolder> folder;
  ASSERT_EQ(faults_.OpenFolder({"sub"}, folder), 0);
  std::string_view name;
  ASSERT_EQ(folder->Next(name), 0);
  EXPECT_EQ(name, "b.txt");
  HostStat st;
  EXPECT_EQ(folder->StatEntry("b.txt", st), EACCES);
  EXPECT_EQ(folder->Next(name), ENOMEM);
  // The failure was for one call; b.txt is the only entry, so the end follows.
  EXPECT_EQ(folder->Next(name), kFolderEnd);
}

TEST_F(Faulty, CountsCallsFromSeveralThreads) {
  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  faults_.Inject(Fail(FsOp::kStat, EIO).On("a.txt").At(101).Onwards());
  // One slot for each thread, read only after the joins, so no lock is needed.
  std::vector<int> failed(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        HostStat st;
        if (faults_.Stat({"a.txt"}, st) == EIO) ++failed[t];
      }
    });
  for (std::thread& t : threads) t.join();
  int total = 0;
  for (int f : failed) total += f;
  EXPECT_EQ(faults_.Calls(FsOp::kStat), kThreads * kEach);
  // Whichever threads get them, exactly the first 100 of 2000 calls succeed, leaving 1900; a lost
  // count would change the total.
  EXPECT_EQ(total, kThreads * kEach - 100);
  EXPECT_EQ(faults_.Fired(), total);
}

}  // namespace
}  // namespace dov::testing
