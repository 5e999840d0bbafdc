// The listing of dir /ogn/s read on several threads against the same
// listing read one folder after another, on random trees: names that
// collide as short names, hidden names, deep nesting, empty folders and
// symbolic links. The files must be the same byte for byte, and a whole
// start-up on them must give the same entries and paint the same progress
// cells. Folders that cannot be read whole are reported the same way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "index/description_file.h"
#include "index/directory_capture.h"
#include "index/listing_parser.h"
#include "index/listing_reader.h"
#include "platform/dos/dir_listing.h"
#include "support/test_pc.h"

namespace dov {
namespace {

namespace fs = std::filesystem;
using testing::Backdate;
using testing::Fail;
using testing::FsOp;
using testing::TestPc;

// 1, 2, 8 and every core.
std::vector<int> ThreadCounts() {
  std::vector<int> counts = {1, 2, 8};
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  if (cores > 1 && cores != 2 && cores != 8) counts.push_back(cores);
  return counts;
}

// A random tree below root/kestrum/users.
void MakeTree(const fs::path& root, unsigned seed) {
  std::mt19937 random(seed);
  const std::vector<std::string> names = {"report.txt",
                                          "Report.TXT",
                                          "report 2026.docx",
                                          "report 2027.docx",
                                          "REPORT~1.DOC",
                                          "a.b.c",
                                          "a_b.c",
                                          ".hidden",
                                          ".config",
                                          "notes",
                                          "Notes.",
                                          "x",
                                          "caf\xc3\xa9.txt",
                                          "long folder name",
                                          "long folder names",
                                          "12345678.123",
                                          "123456789.12",
                                          "tab\tname",
                                          "~1",
                                          "data.tar.gz"};
  const fs::path users = root / "kestrum" / "users";
  fs::create_directories(users);
  std::function<void(const fs::path&, int)> fill = [&](const fs::path& folder, int depth) {
    const int count = static_cast<int>(random() % 12) + (depth == 0 ? 30 : 0);
    for (int i = 0; i < count; ++i) {
      std::string name = names[random() % names.size()];
      if (random() % 3 == 0) name += std::to_string(random() % 20);
      const fs::path path = folder / name;
      if (fs::exists(fs::symlink_status(path))) continue;
      const unsigned kind = random() % 10;
      if (kind < 3 && depth < 7) {
        fs::create_directory(path);
        fill(path, depth + 1);
      } else if (kind == 3) {
        fs::create_directory_symlink("..", path);  // a loop, listed as a file
      } else if (kind == 4) {
        fs::create_symlink("missing", path);
      } else {
        std::ofstream(path, std::ios::binary) << std::string(random() % 300, 'x');
      }
      const std::time_t t = 1700000000 + static_cast<std::time_t>(random() % 100000000);
      timespec times[2] = {{t, 0}, {t, 0}};
      utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    if (depth == 0) fs::create_directory(folder / "empty");
  };
  fill(users, 0);
}

// The listing of the users folder written outside it, so that it does not
// list itself; without its last line (the free bytes of a disk that others
// use too).
std::string ListUsers(TestPc& pc, int threads) {
  pc.shell.SetListingThreads(threads);
  pc.drive.ChangeToRoot();
  EXPECT_TRUE(pc.drive.ChangeDir("kestrum\\users"));
  pc.shell.RunCommand("dir /ogn/s > C:\\listing.txt");
  std::string listing = pc.ReadFile("listing.txt");
  const std::size_t last = listing.rfind("\r\n", listing.size() >= 3 ? listing.size() - 3 : 0);
  EXPECT_NE(listing.find(" bytes free\r\n", last), std::string::npos);
  if (last != std::string::npos) listing.resize(last + 2);
  return listing;
}

TEST(ParallelListing, GivesTheFileThatOneThreadGives) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    TestPc pc;
    MakeTree(pc.root, seed);
    const std::string one = ListUsers(pc, 1);
    ASSERT_NE(one.find("Total files listed:"), std::string::npos) << seed;
    for (int threads : ThreadCounts())
      ASSERT_EQ(ListUsers(pc, threads), one) << seed << " " << threads;
  }
}

// A folder of many names is looked at in parts on several threads: names
// that collide as short names, hidden names, subfolders and an entry that
// cannot be looked at, past the first few thousand. The file is the same
// bytes on any number of threads, and the folder is reported the same way.
TEST(ParallelListing, AFolderOfManyNamesSharedOutGivesTheSameFile) {
  TestPc pc;
  const fs::path big = pc.root / "kestrum" / "users" / "big";
  fs::create_directories(big);
  for (int i = 0; i < 12000; ++i) {
    const std::string n = std::to_string(i);
    std::string name = i % 3 == 0
                           ? "long report " + n + ".docx"
                           : (i % 3 == 1 ? "f" + n + ".txt" : "F" + std::to_string(i - 1) + ".TXT");
    if (i % 97 == 0) name = "." + name;
    const fs::path path = big / name;
    if (i % 1000 == 5) {
      fs::create_directory(path);
      std::ofstream(path / "inside.txt") << n;
    } else {
      std::ofstream(path, std::ios::binary) << std::string(static_cast<std::size_t>(i % 50), 'x');
    }
    const std::time_t t = 1700000000 + static_cast<std::time_t>(i) * 7919;
    timespec times[2] = {{t, 0}, {t, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  pc.faults.Inject(Fail(FsOp::kStatEntry, EACCES).On("f9001.txt").Onwards());
  const std::string one = ListUsers(pc, 1);
  const ListingReport oneReport = pc.shell.listingReport();
  EXPECT_EQ(oneReport.incompleteFolders, 1);
  EXPECT_EQ(oneReport.firstError, EACCES);
  EXPECT_NE(one.find("LONGRE~1 DOC"), std::string::npos);
  EXPECT_NE(one.find("F9001~1  TXT"), std::string::npos);  // F9001.TXT
  EXPECT_EQ(one.find("F9001~2  TXT"), std::string::npos);  // f9001.txt, left out
  int listings = 1;
  for (int threads : ThreadCounts()) {
    EXPECT_EQ(ListUsers(pc, threads), one) << threads;
    const ListingReport report = pc.shell.listingReport();  // of every listing so far
    EXPECT_EQ(report.incompleteFolders, ++listings) << threads;
    EXPECT_EQ(report.firstError, oneReport.firstError) << threads;
    EXPECT_EQ(report.firstDosPath, oneReport.firstDosPath) << threads;
  }
}

// A big folder's lines are written in parts, each in its place, as each
// line is as long as the others; a file of a time before the year -9 has a
// longer line, and its folder is then written whole on one thread.
TEST(ParallelListing, ALongerLineInAFolderOfManyNamesGivesTheSameFile) {
  TestPc pc;
  const fs::path big = pc.root / "kestrum" / "users" / "big";
  fs::create_directories(big);
  for (int i = 0; i < 9000; ++i) std::ofstream(big / ("f" + std::to_string(i) + ".txt")) << i;
  pc.faults.Inject(Backdate(-63745000000).On("f8000.txt").Onwards());  // the year -50
  const std::string one = ListUsers(pc, 1);
  const std::size_t line = one.find("F8000    TXT         4 ");
  ASSERT_NE(line, std::string::npos);
  EXPECT_GT(one.find("\r\n", line) - line, kEntryLineRoom);
  EXPECT_EQ(one.find('\0'), std::string::npos);
  for (int threads : ThreadCounts()) EXPECT_EQ(ListUsers(pc, threads), one) << threads;
}

// Start-up's index building on a random tree: the phases as the driver runs
// them, with sdir.txt in the users folder.
struct Built {
  std::vector<std::string> entries;
  std::string progressRow;
  std::int64_t progressPosition = 0;
};

Built BuildIndex(unsigned seed, int threads) {
  TestPc pc;
  pc.shell.SetListingThreads(threads);
  MakeTree(pc.root, seed);
  ProgramState& state = pc.tables;
  state.configLines[1] = "kestrum\\users";
  state.progress.progressPosition = 1;
  pc.shell.HoldOutput(&state.listing.written);  // as a run holds it
  CaptureDirectory(state.configLines.UsersPath(), pc.files, pc.shell, pc.program);
  ReadListing(pc.files, state.listing, pc.program);
  ParseListing(state.listing, state.entries, pc.program);
  LoadDescriptions(pc.files, state.descriptions, state.entries, pc.program);
  Built built;
  for (std::int64_t k = 1; k <= state.entries.entryCount; ++k)
    built.entries.emplace_back(state.entries.entryText.at(k));
  built.progressRow = pc.Row(8);
  built.progressPosition = state.progress.progressPosition;
  return built;
}

TEST(ParallelListing, StartUpGivesTheSameEntriesAndProgress) {
  for (unsigned seed : {3u, 7u, 11u}) {
    const Built one = BuildIndex(seed, 1);
    ASSERT_GT(one.entries.size(), 20u) << seed;
    const Built many = BuildIndex(seed, 8);
    EXPECT_EQ(many.entries, one.entries) << seed;
    EXPECT_EQ(many.progressRow, one.progressRow) << seed;
    EXPECT_EQ(many.progressPosition, one.progressPosition) << seed;
  }
}

// Three folders that cannot be read whole: one that cannot be opened, one
// whose names stop part way, one with an entry that cannot be looked at.
// They are listed as far as they were read, and reported in listing order,
// the same on one thread and on several.
TEST(ParallelListing, FoldersReadPartWayAreListedAndReported) {
  std::string listing[2];
  ListingReport report[2];
  int run = 0;
  for (int threads : {1, 8}) {
    TestPc pc;
    for (const char* file :
         {"kestrum/users/anna/a.txt", "kestrum/users/bram/b1.txt", "kestrum/users/bram/b2.txt",
          "kestrum/users/carl/c.txt", "kestrum/users/carl/deeper/d.txt", "kestrum/users/dora/x.txt",
          "kestrum/users/dora/y.txt"})
      pc.WriteFile(file, "12345");
    pc.faults.Inject(Fail(FsOp::kOpenFolder, EACCES).On("carl"));
    pc.faults.Inject(Fail(FsOp::kNextName, EIO).On("bram").At(2));
    pc.faults.Inject(Fail(FsOp::kStatEntry, EACCES).On("y.txt"));
    pc.faults.Inject(Fail(FsOp::kStatEntry, ENOENT).On("a.txt"));  // gone: not a failure
    listing[run] = ListUsers(pc, threads);
    report[run] = pc.shell.listingReport();
    ++run;
  }
  EXPECT_EQ(listing[1], listing[0]);
  for (const ListingReport& r : report) {
    EXPECT_EQ(r.incompleteFolders, 3);
    EXPECT_EQ(r.firstDosPath, "C:\\KESTRUM\\USERS\\BRAM");
    EXPECT_EQ(r.firstHostPath, "kestrum/users/bram");
    EXPECT_EQ(r.firstError, EIO);
  }
  const std::string& text = listing[0];
  EXPECT_EQ(text.find("A        TXT"), std::string::npos);  // gone
  EXPECT_NE(text.find(" Directory of C:\\KESTRUM\\USERS\\BRAM\r\n"), std::string::npos);
  EXPECT_EQ(text.find("B1       TXT") == std::string::npos,
            text.find("B2       TXT") != std::string::npos)
      << "exactly one of bram's two files";
  EXPECT_NE(text.find(" Directory of C:\\KESTRUM\\USERS\\CARL\r\n\r\n.   "), std::string::npos);
  EXPECT_EQ(text.find("DEEPER"), std::string::npos);
  EXPECT_NE(text.find("X        TXT"), std::string::npos);
  EXPECT_EQ(text.find("Y        TXT"), std::string::npos);

  EXPECT_EQ(IncompleteListingLine(report[0]),
            "dovralin: 3 folders could not be read whole and are listed as far as they were "
            "read; the first is C:\\KESTRUM\\USERS\\BRAM (kestrum/users/bram): " +
                std::string(std::strerror(EIO)) + "\n");
  ListingReport single;
  single.Add(ListingReport{1, "C:\\X", "x", EACCES, 0, {}});
  EXPECT_EQ(IncompleteListingLine(single),
            "dovralin: 1 folder could not be read whole and is listed as far as it was read; "
            "the first is C:\\X (x): " +
                std::string(std::strerror(EACCES)) + "\n");
}

}  // namespace
}  // namespace dov
