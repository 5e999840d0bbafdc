// Host failures through whole in-process runs on a temporary drive: files
// and folders that cannot be opened, read, written or deleted, a full disk,
// a read that fails, a folder whose read fails part way, a missing users
// folder and loops of symbolic links. Most failures are injected through
// the drive's file system; the ones that real files show as they are (a
// folder where a file should be, links) are made on the disk. Each run must
// end the way the failure calls for, and index.dat must be byte for byte as
// it was, or have whole 70-byte records added.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "support/test_pc.h"

namespace dov {
namespace {

namespace fs = std::filesystem;
using testing::Fail;
using testing::Fault;
using testing::FsOp;
using testing::Shorten;
using testing::TestPc;

constexpr std::string_view kConfig = "# fault tests\r\nline one\r\nFault tests\r\n";

// A record as the description editor writes it: the 13-character shown
// name, three blanks, the 52-character field, CR LF.
std::string Record(std::string_view name, std::string_view text) {
  std::string record(name.substr(0, 13));
  record.resize(13, ' ');
  record += "   ";
  std::string field(text.substr(0, 52));
  field.resize(52, ' ');
  return record + field + "\r\n";
}

const std::string kIndexDat =
    Record("NOTES    TXT", "meeting notes") + Record("TODO     TXT", "for Monday");

// Runs every command through the real interpreter and lets a test look at
// the drive and the screen right after each one.
class WatchedShell : public CommandShell {
 public:
  explicit WatchedShell(CommandShell& real) : real_(real) {}
  void RunCommand(std::string_view line) override {
    real_.RunCommand(line);
    if (after) after(line);
  }
  std::optional<DosError> OutputError() const override { return real_.OutputError(); }
  std::function<void(std::string_view)> after;

 private:
  CommandShell& real_;
};

// A whole PC whose keyboard can act when the browser is reached, and whose
// commands can be watched.
struct FaultPc : TestPc {
  FaultPc() {
    machine.WatchCommands(watched);
    // Runs the hook the first time the browser waits for a key, before the
    // next scripted key is pressed.
    keyboard.beforeIdle = [this] {
      if (inBrowser && run.state().run.browserWaiting) {
        auto hook = std::move(inBrowser);
        inBrowser = nullptr;
        hook();
      }
    };
  }
  std::function<void()> inBrowser;
  WatchedShell watched{shell};
  Program& run = program;

  // index.cfg in the root and a small users tree with index.dat.
  void MakeDrive() {
    WriteFile("index.cfg", kConfig);
    WriteFile("kestrum/users/anna/notes.txt", "notes\r\n");
    WriteFile("kestrum/users/anna/report.doc", "report");
    WriteFile("kestrum/users/bram/todo.txt", "todo\r\n");
    WriteFile("kestrum/users/index.dat", kIndexDat);
  }
  fs::path Users() const { return root / "kestrum/users"; }

  // The run's end; nullopt when it waited for a key after the script.
  std::optional<RunOutcome> RunToEnd() {
    try {
      return run.Run();
    } catch (const ScriptExhausted&) {
      return std::nullopt;
    }
  }
  // True when some entry's text begins with the given text.
  bool HasEntry(std::string_view start) const {
    const EntryTable& entries = run.state().entries;
    for (std::int64_t n = 1; n < entries.entryCount; ++n)
      if (entries.entryText.at(n).rfind(start, 0) == 0) return true;
    return false;
  }
  // The screen's text, row by row.
  std::string ScreenText() const {
    std::string text;
    for (int row = 1; row <= Screen::kRows; ++row) text += Row(row) + "\n";
    return text;
  }
};

// F2, a description and Enter, in the browser.
void DescribeSelectedEntry(ScriptedKeyboard& keyboard) {
  keyboard.OnWait(Extended(scan::kF2));
  keyboard.Type("added in a fault test");
  keyboard.OnWait(Ordinary(13));
}

void ExpectEndedWith(const std::optional<RunOutcome>& outcome, RunEnd how, int number) {
  ASSERT_TRUE(outcome.has_value()) << "the run did not end";
  EXPECT_EQ(outcome->how, how);
  EXPECT_EQ(outcome->errorNumber, number);
}

// index.dat is what it was, or that with whole records added (one written
// over a trailing byte 26 included).
void ExpectWholeRecords(const std::string& before, const std::string& after) {
  if (after == before) return;
  std::string base = before;
  if (!base.empty() && base.back() == 26 && after.size() >= base.size() &&
      after.compare(0, base.size(), base) != 0)
    base.pop_back();
  ASSERT_GE(after.size(), base.size()) << "index.dat was shortened";
  ASSERT_EQ(after.substr(0, base.size()), base) << "index.dat was changed";
  std::string added = after.substr(base.size());
  ASSERT_EQ(added.size() % 70, 0u) << "a partial record was left in index.dat";
  for (std::size_t at = 0; at < added.size(); at += 70)
    EXPECT_EQ(added.substr(at + 68, 2), "\r\n") << "a record that does not end in CR LF";
}

TEST(Faults, AnIndexDatThatCannotBeOpenedEndsTheRunInTheCapture) {
  FaultPc pc;
  pc.MakeDrive();
  pc.faults.Inject(Fail(FsOp::kOpen, EACCES).On("index.dat"));
  ExpectEndedWith(pc.RunToEnd(), RunEnd::kErrorTrap, 75);
  EXPECT_EQ(pc.run.state().view.highlightRow, 0) << "the browser was reached";
  EXPECT_EQ(pc.ReadFile("kestrum/users/index.dat"), kIndexDat);
}

TEST(Faults, IndexDatRefusedOnceTheBrowserRunsFailsTheAppendWith75) {
  FaultPc pc;
  pc.MakeDrive();
  pc.inBrowser = [&] { pc.faults.Inject(Fail(FsOp::kOpen, EACCES).On("index.dat")); };
  DescribeSelectedEntry(pc.keyboard);
  ExpectEndedWith(pc.RunToEnd(), RunEnd::kErrorTrap, 75);
  EXPECT_FALSE(pc.inBrowser) << "the browser was not reached";
  EXPECT_TRUE(pc.keyboard.exhausted()) << "the description was not typed";
  EXPECT_EQ(pc.ReadFile("kestrum/users/index.dat"), kIndexDat);
}

TEST(Faults, AReadOfIndexDatThatFailsIsADeviceErrorOfDriveC) {
  FaultPc pc;
  pc.MakeDrive();
  pc.faults.Inject(Fail(FsOp::kRead, EIO).On("index.dat"));
  std::string shown;  // the error trap's text, before it clears the screen
  pc.watched.after = [&](std::string_view line) {
    if (line == "cd\\") shown = pc.ScreenText();
  };
  ExpectEndedWith(pc.RunToEnd(), RunEnd::kErrorTrap, 57);
  EXPECT_EQ(pc.run.state().run.runError.deviceText, "C:");
  EXPECT_NE(shown.find(" Error no.  57   C:"), std::string::npos) << shown;
  EXPECT_EQ(pc.faults.Fired(), 1);
  EXPECT_EQ(pc.run.state().view.highlightRow, 0) << "the browser was reached";
  EXPECT_EQ(pc.ReadFile("kestrum/users/index.dat"), kIndexDat);
}

TEST(Faults, AFolderNamedIndexDatIsAnAccessErrorInTheErrorTrap) {
  FaultPc pc;
  pc.MakeDrive();
  fs::remove(pc.Users() / "index.dat");
  fs::create_directory(pc.Users() / "index.dat");
  pc.WriteFile("kestrum/users/index.dat/inside.txt", "kept");
  ExpectEndedWith(pc.RunToEnd(), RunEnd::kErrorTrap, 75);
  EXPECT_TRUE(fs::is_directory(pc.Users() / "index.dat"));
  EXPECT_EQ(pc.ReadFile("kestrum/users/index.dat/inside.txt"), "kept");
}

TEST(Faults, AFolderNamedIndexCfgGetsTheStandardReportWith75) {
  FaultPc pc;
  pc.MakeDrive();
  fs::remove(pc.root / "index.cfg");
  fs::create_directory(pc.root / "index.cfg");
  auto outcome = pc.RunToEnd();
  ExpectEndedWith(outcome, RunEnd::kStandardReport, 75);
  EXPECT_EQ(pc.out.written.rfind("\r\nPath/File access error in line No line number in module "
                                 "DOVRALI4 at address ",
                                 0),
            0u)
      << pc.out.written;
  EXPECT_TRUE(pc.speaker.played.empty()) << "the standard report plays no tune";
  EXPECT_EQ(pc.ReadFile("kestrum/users/index.dat"), kIndexDat);
  EXPECT_FALSE(pc.Exists("dummy.bat"));
}

// The disk fills once the browser runs: the record's write fails, or only
// its first bytes reach the file.
struct DiskFullCase {
  std::string name;
  std::string before;  // index.dat
  Fault fault;
};

void PrintTo(const DiskFullCase& c, std::ostream* os) { *os << c.name; }

class DiskFull : public ::testing::TestWithParam<DiskFullCase> {};

TEST_P(DiskFull, WhileAppendingLeavesNoPartOfTheRecord) {
  const std::string& before = GetParam().before;
  FaultPc pc;
  pc.MakeDrive();
  pc.WriteFile("kestrum/users/index.dat", before);
  pc.inBrowser = [&] { pc.faults.Inject(GetParam().fault); };
  DescribeSelectedEntry(pc.keyboard);
  ExpectEndedWith(pc.RunToEnd(), RunEnd::kErrorTrap, 61);
  EXPECT_EQ(pc.faults.Fired(), 1);
  ExpectWholeRecords(before, pc.ReadFile("kestrum/users/index.dat"));
}

std::vector<DiskFullCase> DiskFullCases() {
  std::vector<DiskFullCase> cases;
  const std::pair<const char*, std::string> files[] = {
      {"LineEnd", kIndexDat},
      {"EndMark", kIndexDat + '\x1a'},
      {"NoLineEnd", std::string(kIndexDat).append(40, 'x')}};
  for (const auto& [name, before] : files) {
    cases.push_back(
        {std::string(name) + "Full", before, Fail(FsOp::kWriteAt, ENOSPC).On("index.dat")});
    cases.push_back(
        {std::string(name) + "Short", before, Shorten(FsOp::kWriteAt, 30).On("index.dat")});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, DiskFull, ::testing::ValuesIn(DiskFullCases()),
                         [](const ::testing::TestParamInfo<DiskFullCase>& info) {
                           return info.param.name;
                         });

// The interpreter reports a full disk while it writes the listing, the
// listing stops there, and the run ends with 61 through the error trap: what
// was written is never shown as if it were the whole tree. The disk takes
// the first 256 KiB of the listing and then no byte more.
TEST(Faults, AFullDiskWhileTheListingIsWrittenIsReportedAndEndsTheRunWith61) {
  FaultPc pc;
  pc.MakeDrive();
  // More than 256 KiB of listing lines.
  for (int i = 0; i < 6600; ++i) pc.WriteFile("kestrum/users/many/f" + std::to_string(i), "");
  pc.faults.Inject(Shorten(FsOp::kWriteAt, 256 * 1024).On("sdir.txt"));
  pc.faults.Inject(Fail(FsOp::kWriteAt, ENOSPC).On("sdir.txt").At(2));
  std::string screen;
  std::optional<std::string> listing;
  pc.watched.after = [&](std::string_view line) {
    if (line.rfind("dir ", 0) != 0) return;
    screen = pc.ScreenText();
    listing = pc.ReadFile("kestrum/users/sdir.txt");
  };
  pc.keyboard.OnWait(Extended(scan::kF10));
  ExpectEndedWith(pc.RunToEnd(), RunEnd::kErrorTrap, 61);
  EXPECT_EQ(pc.faults.Fired(), 2);
  EXPECT_NE(screen.find("Insufficient disk space"), std::string::npos) << screen;
  ASSERT_TRUE(listing.has_value()) << "the listing command did not run";
  EXPECT_EQ(listing->rfind("\r\n Volume in drive C has no label\r\n", 0), 0u);
  EXPECT_EQ(listing->size(), 256u * 1024);
  EXPECT_EQ(listing->find("Total files listed:"), std::string::npos) << "the listing is whole";
  EXPECT_EQ(pc.ReadFile("kestrum/users/index.dat"), kIndexDat);
}

// The listing is held in the run's listing table while the users folder is
// walked and written into sdir.txt once the walk is done: nothing goes into
// the folder while its folders are read. The file is made before the walk
// all the same (it lists itself with size 0), and a full disk, met after the
// walk now, ends the run with 61 and leaves sdir.txt as far as it was
// written, for the operator to look at.
TEST(Faults, TheListingIsWrittenIntoTheUsersFolderOnlyAfterTheWalk) {
  for (const int threads : {1, 4}) {
    for (const bool full : {false, true}) {
      SCOPED_TRACE(std::to_string(threads) + (full ? " threads, a full disk" : " threads"));
      FaultPc pc;
      pc.MakeDrive();
      // More than 256 KiB of listing lines, and a folder listed after them.
      for (int i = 0; i < 6600; ++i) pc.WriteFile("kestrum/users/many/f" + std::to_string(i), "");
      pc.WriteFile("kestrum/users/zz/last.txt", "last");
      pc.shell.SetListingThreads(threads);
      if (full) pc.faults.Inject(Fail(FsOp::kWriteAt, ENOSPC).On("sdir.txt"));
      std::string screen;
      std::optional<std::string> listing;
      std::string held;
      pc.watched.after = [&](std::string_view line) {
        if (line.rfind("dir ", 0) != 0) return;
        pc.faults.Record(false);
        screen = pc.ScreenText();
        listing = pc.ReadFile("kestrum/users/sdir.txt");
        const PodArray<char>& written = pc.run.state().listing.written;
        held.assign(written.data(), written.size());
      };
      pc.keyboard.OnWait(Extended(scan::kF10));
      pc.faults.Record(true);
      const std::optional<RunOutcome> end = pc.RunToEnd();
      ASSERT_TRUE(listing.has_value()) << "the listing command did not run";
      const std::vector<testing::FaultyFileSystem::Call> calls = pc.faults.Recorded();
      // The reads of the folders listed (a failure's file is named by
      // reading the folders above it, after the failure).
      const std::set<std::string> listed = {"users", "anna", "bram", "many", "zz"};
      std::size_t lastRead = 0;
      std::size_t firstWrite = calls.size();
      std::size_t freeSpace = calls.size();
      bool lastFolderRead = false;
      for (std::size_t i = 0; i < calls.size(); ++i) {
        const FsOp op = calls[i].op;
        if ((op == FsOp::kOpenFolder || op == FsOp::kNextName) && listed.count(calls[i].name))
          lastRead = i;
        if (op == FsOp::kOpenFolder && calls[i].name == "zz") lastFolderRead = true;
        if (op == FsOp::kWriteAt && calls[i].name == "sdir.txt" && firstWrite == calls.size())
          firstWrite = i;
        if (op == FsOp::kFreeBytes) freeSpace = i;
      }
      EXPECT_TRUE(lastFolderRead);
      ASSERT_LT(firstWrite, calls.size()) << "nothing was written";
      EXPECT_GT(firstWrite, lastRead) << "written while the folders were read";
      // The free space is read once the lines before it are in the file,
      // so that it counts them.
      if (!full) {
        EXPECT_GT(freeSpace, firstWrite);
      }
      EXPECT_NE(held.find("\r\nSDIR     TXT         0 "), std::string::npos);
      if (full) {
        ExpectEndedWith(end, RunEnd::kErrorTrap, 61);
        EXPECT_NE(screen.find("Insufficient disk space"), std::string::npos) << screen;
        EXPECT_EQ(*listing, "");
        EXPECT_EQ(pc.ReadFile("kestrum/users/sdir.txt"), "");
      } else {
        ExpectEndedWith(end, RunEnd::kExitKey, 0);
        EXPECT_EQ(*listing, held) << "the listing in memory is not the file's";
        EXPECT_TRUE(pc.HasEntry("LAST     TXT"));
        EXPECT_FALSE(pc.Exists("kestrum/users/sdir.txt"));
      }
      EXPECT_EQ(pc.ReadFile("kestrum/users/index.dat"), kIndexDat);
    }
  }
}

TEST(Faults, AMissingUsersFolderListsTheStartDirectory) {
  FaultPc pc;
  pc.WriteFile("index.cfg", kConfig);
  pc.WriteFile("readme.txt", "start directory\r\n");
  pc.WriteFile("tools/check.exe", "MZ");
  pc.keyboard.OnWait(Extended(scan::kF10));
  ExpectEndedWith(pc.RunToEnd(), RunEnd::kExitKey, 0);
  EXPECT_TRUE(pc.HasEntry("README   TXT"));
  EXPECT_TRUE(pc.HasEntry("CHECK    EXE"));
  EXPECT_TRUE(pc.Exists("index.dat"));
  EXPECT_EQ(pc.ReadFile("index.dat"), "");
  EXPECT_FALSE(pc.Exists("sdir.txt"));
  EXPECT_FALSE(pc.Exists("dummy.bat"));
}

TEST(Faults, AFolderThatCannotBeReadIsListedAsEmpty) {
  FaultPc pc;
  pc.MakeDrive();
  pc.WriteFile("kestrum/users/carl/secret.txt", "secret");
  pc.WriteFile("kestrum/users/carl/deeper/more.txt", "more");
  pc.faults.Inject(Fail(FsOp::kOpenFolder, EACCES).On("carl").Onwards());
  pc.keyboard.OnWait(Extended(scan::kF10));
  ExpectEndedWith(pc.RunToEnd(), RunEnd::kExitKey, 0);
  EXPECT_TRUE(pc.HasEntry("CARL ")) << "the folder itself is listed";
  EXPECT_TRUE(pc.HasEntry("CARL\\")) << "the folder has its section";
  EXPECT_TRUE(pc.HasEntry("NOTES    TXT"));
  EXPECT_TRUE(pc.HasEntry("TODO     TXT"));
  EXPECT_FALSE(pc.HasEntry("SECRET   TXT"));
  EXPECT_FALSE(pc.HasEntry("MORE     TXT"));
  EXPECT_EQ(pc.ReadFile("kestrum/users/index.dat"), kIndexDat);
}

// The read of a folder's names fails after the first name: the folder is
// listed with that one entry, silently, and the listing goes on.
TEST(Faults, AFolderWhoseReadFailsPartWayIsListedAsFarAsItWasRead) {
  FaultPc pc;
  pc.MakeDrive();
  pc.faults.Inject(Fail(FsOp::kNextName, EIO).On("anna").At(2));
  std::optional<int> rowBefore;
  std::optional<int> rowAfter;
  pc.watched.after = [&](std::string_view line) {
    if (line.rfind("del ", 0) == 0) rowBefore = pc.screen.cursor().row;
    if (line.rfind("dir ", 0) == 0) rowAfter = pc.screen.cursor().row;
  };
  pc.keyboard.OnWait(Extended(scan::kF10));
  ExpectEndedWith(pc.RunToEnd(), RunEnd::kExitKey, 0);
  EXPECT_EQ(pc.faults.Fired(), 1);
  EXPECT_NE(pc.HasEntry("NOTES    TXT"), pc.HasEntry("REPORT   DOC"))
      << "not exactly one of anna's two files is listed";
  EXPECT_TRUE(pc.HasEntry("3 file(s)")) << "anna's footer counts ., .. and one file";
  EXPECT_TRUE(pc.HasEntry("TODO     TXT")) << "the listing stopped";
  ASSERT_TRUE(rowBefore && rowAfter);
  EXPECT_EQ(*rowAfter, *rowBefore) << "the listing wrote a message";
  EXPECT_EQ(pc.ReadFile("kestrum/users/index.dat"), kIndexDat);
}

TEST(Faults, LoopsOfSymbolicLinksEndAndAreNotFollowed) {
  FaultPc pc;
  pc.MakeDrive();
  fs::create_directory_symlink("..", pc.Users() / "anna/up");
  fs::create_directory_symlink(pc.Users(), pc.Users() / "bram/users");
  fs::create_symlink("self", pc.Users() / "self");
  fs::create_symlink("ping", pc.Users() / "pong");
  fs::create_symlink("pong", pc.Users() / "ping");
  pc.keyboard.OnWait(Extended(scan::kF10));
  ExpectEndedWith(pc.RunToEnd(), RunEnd::kExitKey, 0);
  EXPECT_TRUE(pc.HasEntry("NOTES    TXT"));
  EXPECT_LT(pc.run.state().entries.entryCount, 60) << "a link was followed into a folder";
  EXPECT_EQ(pc.ReadFile("kestrum/users/index.dat"), kIndexDat);
}

TEST(Faults, SdirTxtThatCannotBeDeletedIsAnAccessErrorInTheErrorTrap) {
  FaultPc pc;
  pc.MakeDrive();
  pc.faults.Inject(Fail(FsOp::kRemove, EACCES).On("sdir.txt"));
  ExpectEndedWith(pc.RunToEnd(), RunEnd::kErrorTrap, 75);
  EXPECT_GT(pc.run.state().listing.lastSlot, 1) << "the listing was not read";
  EXPECT_EQ(pc.run.state().entries.entryCount, 0) << "the parser ran";
  EXPECT_TRUE(pc.Exists("kestrum/users/sdir.txt"));
  EXPECT_EQ(pc.ReadFile("kestrum/users/index.dat"), kIndexDat);
}

}  // namespace
}  // namespace dov
