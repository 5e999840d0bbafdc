// The operator's files stay theirs: whole in-process runs on real files of a
// temporary drive where users' files stand where the program's own would
// be. A pipe, a device or a hard link named sdir.txt, names whose short
// names are the program's ("s dir.txt" is SDIR.TXT), a listing the disk
// cannot hold, and a second run on the same drive: each run must end by
// itself, the way the case calls for, and leave every user's file byte for
// byte as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <latch>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "index/directory_capture.h"
#include "index/listing_reader.h"
#include "platform/host/signal_removal.h"
#include "support/child_process.h"
#include "support/test_pc.h"

namespace dov {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::RunInChild;
using testing::TempDir;
using testing::TestPc;

constexpr std::string_view kConfig = "# own files\r\nline one\r\nOwn files\r\n";
constexpr std::string_view kTyped = "typed by the operator";

// Runs every command through the real interpreter, and keeps the screen as
// it was when the run's last command ("cd\", from F10 or the error trap)
// began: the start screen and what was written on it until then.
class WatchedShell : public CommandShell {
 public:
  WatchedShell(CommandShell& real, const Screen& screen) : real_(real), screen_(screen) {}
  void RunCommand(std::string_view line) override {
    if (line == "cd\\") beforeCdRoot = screen_;
    if (before) before(line);
    real_.RunCommand(line);
    if (after) after(line);
  }
  std::optional<DosError> OutputError() const override { return real_.OutputError(); }
  std::optional<Screen> beforeCdRoot;
  std::function<void(std::string_view)> before;
  std::function<void(std::string_view)> after;

 private:
  CommandShell& real_;
  const Screen& screen_;
};

struct OwnFilesPc : TestPc {
  OwnFilesPc() {
    machine.WatchCommands(watched);
    WriteFile("index.cfg", kConfig);
    WriteFile("kestrum/users/anna/notes.txt", "notes\r\n");
    WriteFile("kestrum/users/bram/todo.txt", "todo\r\n");
  }
  WatchedShell watched{shell, screen};
  Program& run = program;
  // How the run ended, for the checks of RunEndingInChild.
  std::optional<RunOutcome> outcome;

  // F2, a description, Enter, then F10.
  void DescribeAndLeave() {
    keyboard.OnWait(Extended(scan::kF2));
    keyboard.Type(kTyped);
    keyboard.OnWait({Ordinary(13), Extended(scan::kF10)});
  }
  // The run's end; nullopt when it waited for a key after the script.
  std::optional<RunOutcome> RunToEnd() {
    try {
      return run.Run();
    } catch (const ScriptExhausted&) {
      return std::nullopt;
    }
  }
  // The text of a row of the screen kept before "cd\".
  std::string RowBeforeCdRoot(int row) const {
    std::string text;
    if (!watched.beforeCdRoot) return text;
    for (int col = 1; col <= Screen::kCols; ++col)
      text.push_back(static_cast<char>(watched.beforeCdRoot->At(row, col).code));
    return text;
  }
  bool ShownBeforeCdRoot(std::string_view text) const {
    for (int row = 1; row <= Screen::kRows; ++row)
      if (RowBeforeCdRoot(row).find(text) != std::string::npos) return true;
    return false;
  }
};

void ExpectEndedWith(const std::optional<RunOutcome>& outcome, RunEnd how, int number) {
  ASSERT_TRUE(outcome.has_value()) << "the run did not end";
  EXPECT_EQ(outcome->how, how);
  EXPECT_EQ(outcome->errorNumber, number);
}

// The start screen's lines, as they stay up while index building runs.
void ExpectStartScreen(const OwnFilesPc& pc) {
  ASSERT_TRUE(pc.watched.beforeCdRoot.has_value()) << "\"cd\\\" was never run";
  EXPECT_EQ(pc.RowBeforeCdRoot(2).substr(21, 28), "DOVRALIN Ver 1.4  by WOLMEK.");
  EXPECT_EQ(pc.RowBeforeCdRoot(4).substr(14, 45), "Een ogenblikje,de gegevens worden gesorteerd!");
}

// --- names that look like the program's own ---

struct LookAlike {
  const char* name;
  const char* path;  // below the drive's root
};
void PrintTo(const LookAlike& c, std::ostream* os) { *os << c.name; }

class LookAlikes : public ::testing::TestWithParam<LookAlike> {};

// The user's file is left as it was, and the program's own file is made
// beside it under the program's own name (index.dat takes the record).
TEST_P(LookAlikes, StayByteForByteAndTheRecordGoesToANewIndexDat) {
  OwnFilesPc pc;
  const std::string path = GetParam().path;
  const std::string bytes = "a user's own file named \"" + path + "\"\r\n";
  pc.WriteFile(path, bytes);
  pc.DescribeAndLeave();
  ExpectEndedWith(pc.RunToEnd(), RunEnd::kExitKey, 0);
  EXPECT_EQ(pc.ReadFile(path), bytes);
  const std::string indexDat = pc.ReadFile("kestrum/users/index.dat");
  EXPECT_EQ(indexDat.size(), 70u);
  EXPECT_NE(indexDat.find(kTyped), std::string::npos) << indexDat;
  EXPECT_FALSE(pc.Exists("dummy.bat"));
  EXPECT_FALSE(pc.Exists("kestrum/users/sdir.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    OwnFiles, LookAlikes,
    ::testing::Values(LookAlike{"BlankInSdirTxt", "kestrum/users/s dir.txt"},
                      LookAlike{"BlankInIndexDat", "kestrum/users/in dex.dat"},
                      LookAlike{"BlankInDummyBat", "dum my.bat"},
                      LookAlike{"SdirTxtWithATrailingBlank", "kestrum/users/sdir.txt "},
                      LookAlike{"IndexDatInCapitalsWithABlank", "kestrum/users/INDEX .DAT"}),
    [](const auto& info) { return std::string(info.param.name); });

// "in dex.cfg" is no index.cfg: the run ends with the standard error report.
TEST(OwnFiles, ALookAlikeOfIndexCfgIsNotReadAsTheConfiguration) {
  TestPc pc;
  pc.WriteFile("in dex.cfg", kConfig);
  pc.WriteFile("kestrum/users/anna/notes.txt", "notes\r\n");
  const RunOutcome outcome = pc.Run();
  EXPECT_EQ(outcome.how, RunEnd::kStandardReport);
  EXPECT_EQ(outcome.errorNumber, 53);
  EXPECT_EQ(pc.ReadFile("in dex.cfg"), kConfig);
}

// "kes trum" is no kestrum: the batch file's change of directory fails, and
// the run works in the start directory, as when the users folder is missing.
// Nothing is made in the user's folder.
TEST(OwnFiles, ALookAlikeOfTheUsersFolderIsNotEntered) {
  OwnFilesPc pc;
  fs::remove_all(pc.root / "kestrum");
  pc.WriteFile("kes trum/users/anna/notes.txt", "notes\r\n");
  pc.keyboard.OnWait(Extended(scan::kF10));
  ExpectEndedWith(pc.RunToEnd(), RunEnd::kExitKey, 0);
  EXPECT_FALSE(pc.Exists("kes trum/users/index.dat"));
  EXPECT_FALSE(pc.Exists("kes trum/users/sdir.txt"));
  EXPECT_TRUE(pc.Exists("index.dat"));
}

// Without its users folder a run indexes the start folder, and says so once
// it has ended; a run with one says nothing of the kind.
TEST(OwnFiles, ARunWithoutItsUsersFolderSaysThatItIndexedTheStartFolder) {
  for (const bool present : {true, false}) {
    OwnFilesPc pc;
    if (!present) fs::remove_all(pc.root / "kestrum/users");
    pc.keyboard.OnWait(Extended(scan::kF10));
    const std::optional<RunOutcome> outcome = pc.RunToEnd();
    ExpectEndedWith(outcome, RunEnd::kExitKey, 0);
    EXPECT_EQ(outcome->exitStatus, 0);
    EXPECT_EQ(outcome->listedStartFolder, !present);
    EXPECT_EQ(pc.Exists("index.dat"), !present);
    EXPECT_FALSE(pc.Exists("sdir.txt"));
  }
  EXPECT_EQ(StartFolderListedLine("kestrum\\users"),
            "dovralin: there is no users folder C:\\KESTRUM\\USERS, so the start folder C:\\ "
            "was indexed and its descriptions are C:\\INDEX.DAT\n");
}

// A users folder that is there but cannot be entered: the run ends with 75
// about that folder, named.
TEST(OwnFiles, AUsersFolderThatCannotBeEnteredEndsTheRunNamingIt) {
  const std::optional<int> result = testing::RunAsNobody([] {
    OwnFilesPc pc;
    fs::permissions(pc.root / "kestrum/users", fs::perms::none);
    pc.keyboard.OnWait(Extended(scan::kF10));
    const std::optional<RunOutcome> outcome = pc.RunToEnd();
    fs::permissions(pc.root / "kestrum/users", fs::perms::owner_all);
    ExpectEndedWith(outcome, RunEnd::kErrorTrap, 75);
    if (outcome) {
      EXPECT_EQ(outcome->fileName, "C:\\KESTRUM\\USERS");
    }
    return ::testing::Test::HasFailure() ? 1 : 0;
  });
  if (!result) GTEST_SKIP() << "cannot run as another user here";
  EXPECT_EQ(*result, 0);
}

// --- what is no plain file of its own ---

// A run in a child, so that a run that hangs is ended (and fails the test)
// instead of hanging the test: the error number the run ended with, 0 when
// it ended otherwise, or kChildCrashed when it was still running after
// limit.
int RunEndingInChild(const std::function<void(OwnFilesPc&)>& prepare,
                     const std::function<void(const OwnFilesPc&)>& check = nullptr,
                     unsigned limitSeconds = 20) {
  return RunInChild([&] {
    alarm(limitSeconds);
    OwnFilesPc pc;
    prepare(pc);
    pc.keyboard.OnWait(Extended(scan::kF10));
    pc.outcome = pc.RunToEnd();
    if (check) check(pc);
    if (::testing::Test::HasFailure()) return 249;
    return pc.outcome && pc.outcome->how == RunEnd::kErrorTrap ? pc.outcome->errorNumber : 0;
  });
}

// A pipe named sdir.txt: the listing's target is refused at once ("File
// creation error"), never waited on for a reader, and the run ends with 75.
TEST(OwnFiles, APipeNamedSdirTxtEndsTheRunWith75) {
  const int result = RunEndingInChild(
      [](OwnFilesPc& pc) {
        ASSERT_EQ(mkfifo((pc.root / "kestrum/users/sdir.txt").c_str(), 0666), 0);
      },
      [](const OwnFilesPc& pc) {
        EXPECT_TRUE(pc.ShownBeforeCdRoot("File creation error"));
        EXPECT_TRUE(fs::is_fifo(pc.root / "kestrum/users/sdir.txt"));
        ASSERT_TRUE(pc.outcome.has_value());
        EXPECT_EQ(pc.outcome->fileName, "C:\\KESTRUM\\USERS\\SDIR.TXT");
      });
  EXPECT_EQ(result, 75) << "the run hung, or ended otherwise";
}

// A device named sdir.txt is never opened for the listing. The device here
// is the one on which every write fails with a full disk, so that a write
// into it would show as "Insufficient disk space".
TEST(OwnFiles, ADeviceNamedSdirTxtIsNeverWrittenTo) {
  const dev_t full = makedev(1, 7);
  TempDir probe;
  const fs::path node = probe.path() / "node";
  const int opened =
      mknod(node.c_str(), S_IFCHR | 0666, full) == 0 ? open(node.c_str(), O_WRONLY) : -1;
  if (opened < 0) GTEST_SKIP() << "no device node can be made and opened here";
  close(opened);

  const int result = RunEndingInChild(
      [&](OwnFilesPc& pc) {
        ASSERT_EQ(mknod((pc.root / "kestrum/users/sdir.txt").c_str(), S_IFCHR | 0666, full), 0);
      },
      [](const OwnFilesPc& pc) {
        EXPECT_TRUE(pc.ShownBeforeCdRoot("File creation error"));
        EXPECT_FALSE(pc.ShownBeforeCdRoot("Insufficient disk space")) << "it was written to";
      });
  EXPECT_EQ(result, 75);
}

// A hard link under the name of one of the files the program writes: the
// file it shares its bytes with (outside the drive here) is never cut or
// written, and the run ends with 75 before it could make a list of it.
struct HardLinked {
  const char* name;
  const char* path;
};
void PrintTo(const HardLinked& c, std::ostream* os) { *os << c.name; }

class HardLinks : public ::testing::TestWithParam<HardLinked> {};

TEST_P(HardLinks, AreNeverCutAndEndTheRunWith75) {
  TempDir outside;
  const std::string bytes = "a file that only shares its bytes with the drive\r\n";
  outside.Write("kept.txt", bytes);
  const fs::path link = GetParam().path;
  const int result = RunEndingInChild(
      [&](OwnFilesPc& pc) { fs::create_hard_link(outside.path() / "kept.txt", pc.root / link); },
      [&](const OwnFilesPc& pc) {
        EXPECT_EQ(fs::hard_link_count(pc.root / link), 2u) << "the link was removed";
      });
  EXPECT_EQ(result, 75);
  EXPECT_EQ(outside.Read("kept.txt"), bytes);
}

INSTANTIATE_TEST_SUITE_P(OwnFiles, HardLinks,
                         ::testing::Values(HardLinked{"SdirTxt", "kestrum/users/sdir.txt"},
                                           HardLinked{"DummyBat", "dummy.bat"},
                                           HardLinked{"IndexDat", "kestrum/users/index.dat"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the listing on the way out ---

// An index.dat that is no plain file, met after the listing was written: the
// run ends with 75 naming index.dat, and its listing goes as a finished
// run's does.
struct NoPlainFile {
  const char* name;
  void (*make)(const fs::path& path);
};
void PrintTo(const NoPlainFile& c, std::ostream* os) { *os << c.name; }

class UnusableIndexDat : public ::testing::TestWithParam<NoPlainFile> {};

TEST_P(UnusableIndexDat, EndsTheRunWith75AndLeavesNoListing) {
  const int result = RunEndingInChild(
      [](OwnFilesPc& pc) { GetParam().make(pc.root / "kestrum/users/index.dat"); },
      [](const OwnFilesPc& pc) {
        ASSERT_TRUE(pc.outcome.has_value());
        EXPECT_EQ(pc.outcome->fileName, "C:\\KESTRUM\\USERS\\INDEX.DAT");
        EXPECT_FALSE(fs::exists(fs::symlink_status(pc.root / "kestrum/users/sdir.txt")))
            << "the listing was left in the users folder";
        EXPECT_TRUE(fs::exists(fs::symlink_status(pc.root / "kestrum/users/index.dat")));
      });
  EXPECT_EQ(result, 75);
}

INSTANTIATE_TEST_SUITE_P(
    OwnFiles, UnusableIndexDat,
    ::testing::Values(
        NoPlainFile{"Folder", [](const fs::path& p) { fs::create_directory(p); }},
        NoPlainFile{"Link", [](const fs::path& p) { fs::create_symlink("anna/notes.txt", p); }},
        NoPlainFile{"Fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0666), 0); }}),
    [](const auto& info) { return std::string(info.param.name); });

// F10 right after the listing was written: the run leaves the users folder
// (its "cd\\" makes the root current) and the listing goes all the same.
TEST(OwnFiles, F10AfterTheListingLeavesNoListing) {
  OwnFilesPc pc;
  pc.watched.after = [&](std::string_view line) {
    if (line.starts_with("dir ")) pc.keyboard.PressNow(Extended(scan::kF10));
  };
  ExpectEndedWith(pc.RunToEnd(), RunEnd::kExitKey, 0);
  EXPECT_EQ(pc.run.state().listing.lastSlot, 0) << "the listing was read";
  EXPECT_FALSE(pc.Exists("kestrum/users/sdir.txt"));
  EXPECT_FALSE(pc.Exists("sdir.txt"));
}

// --- a listing that the disk cannot hold ---

// A real limit on the size of a file (what a full disk or quota does to a
// write): the interpreter says "Insufficient disk space", and the run ends
// with 61 through the error trap instead of showing a cut list.
TEST(OwnFiles, AListingTheDiskCannotHoldEndsTheRunWith61) {
  const int result = RunEndingInChild(
      [](OwnFilesPc& pc) {
        for (int i = 0; i < 3000; ++i) pc.WriteFile("kestrum/users/many/f" + std::to_string(i), "");
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};  // the listing is about 120 KiB
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
      },
      [](const OwnFilesPc& pc) {
        EXPECT_TRUE(pc.ShownBeforeCdRoot("Insufficient disk space"));
        EXPECT_TRUE(pc.ShownBeforeCdRoot(" Error no.  61  "));
        EXPECT_EQ(pc.run.state().entries.entryCount, 0) << "a cut listing was read";
      });
  EXPECT_EQ(result, 61);
}

// --- two runs on one drive ---

// Holds the drive's lock as another run does: an flock of the start folder.
class HeldDrive {
 public:
  explicit HeldDrive(const fs::path& root) : fd_(open(root.c_str(), O_RDONLY | O_DIRECTORY)) {
    held_ = fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~HeldDrive() {
    if (fd_ >= 0) close(fd_);
  }
  HeldDrive(const HeldDrive&) = delete;
  HeldDrive& operator=(const HeldDrive&) = delete;
  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

// The lock is taken before the batch file is written and let go once the
// listing is read and sdir.txt deleted, before the browser starts.
TEST(OwnFiles, TheDriveIsHeldFromTheBatchFileUntilTheListingIsRead) {
  OwnFilesPc pc;
  std::vector<std::string> takenByAnother;  // the commands another run could have the drive at
  pc.watched.before = [&](std::string_view line) {
    if (HeldDrive(pc.root).held()) takenByAnother.emplace_back(line);
  };
  bool freeInBrowser = false;
  bool sdirInBrowser = true;
  pc.keyboard.beforeIdle = [&] {
    if (!pc.run.state().run.browserWaiting) return;
    freeInBrowser = HeldDrive(pc.root).held();
    sdirInBrowser = pc.Exists("kestrum/users/sdir.txt");
  };
  pc.keyboard.OnWait(Extended(scan::kF10));
  ExpectEndedWith(pc.RunToEnd(), RunEnd::kExitKey, 0);
  EXPECT_EQ(takenByAnother, std::vector<std::string>{"cd\\"});
  EXPECT_TRUE(freeInBrowser) << "another run could not take the drive";
  EXPECT_FALSE(sdirInBrowser);
}

// The time of a wait for a lock: it moves only by the pauses the wait takes.
class PauseClock : public WaitClock {
 public:
  std::chrono::steady_clock::time_point Now() override {
    return std::chrono::steady_clock::time_point(paused);
  }
  void Sleep(std::chrono::milliseconds pause) override { paused += pause; }
  std::chrono::milliseconds paused{0};
};

// While another run holds the drive, a run waits with its start screen up and
// makes no file; when the wait lasts too long it ends with 70.
TEST(OwnFiles, ARunThatWaitsTooLongForTheDriveEndsWith70) {
  OwnFilesPc pc;
  HeldDrive other(pc.root);
  ASSERT_TRUE(other.held());
  pc.run.driveLockPatience = 300ms;
  PauseClock clock;
  pc.run.driveLockClock = &clock;
  ExpectEndedWith(pc.RunToEnd(), RunEnd::kErrorTrap, 70);
  EXPECT_GE(clock.paused, 300ms) << "it did not wait";
  ExpectStartScreen(pc);
  EXPECT_TRUE(pc.ShownBeforeCdRoot(" Error no.  70  "));
  EXPECT_FALSE(pc.Exists("dummy.bat"));
  EXPECT_FALSE(pc.Exists("kestrum/users/sdir.txt"));
  EXPECT_FALSE(pc.Exists("kestrum/users/index.dat"));
}

// F10 while the run waits for the drive leaves at once, as F10 does during
// index building.
TEST(OwnFiles, F10WhileTheRunWaitsForTheDriveLeaves) {
  OwnFilesPc pc;
  HeldDrive other(pc.root);
  ASSERT_TRUE(other.held());
  std::thread presser([&] {
    // A second try of the lock: the run is waiting for the drive.
    while (pc.traps.state(TrapKey::kF10) != TrapState::kOn ||
           pc.faults.Calls(testing::FsOp::kFolderLock) < 2) {
      std::this_thread::sleep_for(1ms);
    }
    pc.keyboard.PressNow(Extended(scan::kF10));
  });
  const std::optional<RunOutcome> outcome = pc.RunToEnd();
  presser.join();
  ExpectEndedWith(outcome, RunEnd::kExitKey, 0);
  ExpectStartScreen(pc);
  EXPECT_FALSE(pc.Exists("dummy.bat"));
  EXPECT_FALSE(pc.Exists("kestrum/users/sdir.txt"));
}

// Where the file system has no locks, the run goes on without one.
TEST(OwnFiles, WithoutLocksTheRunGoesUnlocked) {
  OwnFilesPc pc;
  pc.faults.Inject(testing::Fail(testing::FsOp::kFolderLock, ENOLCK).Onwards());
  pc.DescribeAndLeave();
  ExpectEndedWith(pc.RunToEnd(), RunEnd::kExitKey, 0);
  EXPECT_EQ(pc.faults.Fired(), 2) << "the start folder's lock and the users folder's";
  EXPECT_NE(pc.ReadFile("kestrum/users/index.dat").find(kTyped), std::string::npos);
}

// The entries of a run of program that leaves with F10 as soon as the
// browser waits.
std::vector<std::string> RunAndTakeEntriesOf(ScriptedKeyboard& keyboard, Program& program,
                                             RunOutcome& outcome) {
  keyboard.OnWait(Extended(scan::kF10));
  outcome = program.Run();
  std::vector<std::string> texts;
  const EntryTable& entries = program.state().entries;
  for (std::int64_t n = 1; n < entries.entryCount; ++n) texts.emplace_back(entries.entryText.at(n));
  return texts;
}

// A PC of its own on a drive that other PCs share.
struct SharedDrivePc {
  explicit SharedDrivePc(const fs::path& root) : disk(root) {}
  RealFileSystem disk;
  KeyTraps traps;
  ScriptedKeyboard keyboard{traps};
  RecordingSpeaker speaker;
  Machine machine{{traps, keyboard, speaker, disk}};
  testing::RecordingOutput out;
  Program program{machine, out};

  // The entries of a run that leaves with F10 as soon as the browser waits.
  std::vector<std::string> RunAndTakeEntries(RunOutcome& outcome) {
    return RunAndTakeEntriesOf(keyboard, program, outcome);
  }
};

// A PC on a start folder of its own whose commands can be watched, with a
// file system that counts its calls.
struct StartFolderPc {
  explicit StartFolderPc(const fs::path& root) : disk(root) { machine.WatchCommands(watched); }
  RealFileSystem disk;
  testing::FaultyFileSystem faults{disk};
  KeyTraps traps;
  ScriptedKeyboard keyboard{traps};
  RecordingSpeaker speaker;
  Machine machine{{traps, keyboard, speaker, faults}};
  WatchedShell watched{machine.shell, machine.screen};
  testing::RecordingOutput out;
  Program program{machine, out};

  // The entries of a run that leaves with F10 as soon as the browser waits.
  std::vector<std::string> RunAndTakeEntries(RunOutcome& outcome) {
    return RunAndTakeEntriesOf(keyboard, program, outcome);
  }
};

// --- a signal that ends the run ---

// A run in a child process whose signals are caught as the program's are,
// ended by SIGTERM right after its listing is written, before the listing is
// read (once change, when given, has changed the drive): the signal that
// ended the child.
int SignalAfterTheListing(const fs::path& root, const std::function<void()>& change = nullptr) {
  return testing::SignalEndingChild([&] {
    ArmSignalRemoval();
    StartFolderPc pc(root);
    pc.watched.after = [&](std::string_view line) {
      if (!line.starts_with("dir ")) return;
      if (change) change();
      raise(SIGTERM);
    };
    RunOutcome outcome;
    pc.RunAndTakeEntries(outcome);
  });
}

void MakeOwnFilesDrive(const TempDir& drive) {
  drive.Write("index.cfg", std::string(kConfig));
  drive.Write("kestrum/users/anna/notes.txt", "notes\r\n");
}

TEST(OwnFiles, ASignalDuringIndexBuildingRemovesTheListing) {
  TempDir drive;
  MakeOwnFilesDrive(drive);
  EXPECT_EQ(SignalAfterTheListing(drive.path()), SIGTERM);
  EXPECT_FALSE(drive.Exists("kestrum/users/sdir.txt"));
  EXPECT_FALSE(drive.Exists("dummy.bat"));
  EXPECT_EQ(drive.Read("kestrum/users/anna/notes.txt"), "notes\r\n");
}

// Only the run's own listing goes: a file put in its place stays, and so
// does the listing under the name it was given.
TEST(OwnFiles, ASignalLeavesAnSdirTxtThatIsNotTheRunsListing) {
  TempDir drive;
  MakeOwnFilesDrive(drive);
  const fs::path users = drive.path() / "kestrum/users";
  EXPECT_EQ(SignalAfterTheListing(drive.path(),
                                  [&] {
                                    fs::rename(users / "sdir.txt", users / "moved.txt");
                                    drive.Write("kestrum/users/sdir.txt", "a user's\r\n");
                                  }),
            SIGTERM);
  EXPECT_EQ(drive.Read("kestrum/users/sdir.txt"), "a user's\r\n");
  EXPECT_TRUE(drive.Exists("kestrum/users/moved.txt"));
}

// Two start folders whose kestrum/users are links to one share. The first
// run stops right after its listing is written, until the second run
// either waits for the share (its third try of a folder lock: the start
// folder's, then the share's twice) or has run to its end. The second may
// not write, read and delete the first one's sdir.txt meanwhile: both runs
// show the whole list and leave no listing behind.
TEST(OwnFiles, TwoStartFoldersOnOneShareTakeTurns) {
  TempDir share;
  share.Write("users/anna/notes.txt", "notes\r\n");
  share.Write("users/bram/todo.txt", "todo\r\n");
  share.Write("users/index.dat", "");
  TempDir starts[2];
  for (const TempDir& start : starts) {
    start.Write("index.cfg", std::string(kConfig));
    fs::create_directory(start.path() / "kestrum");
    fs::create_directory_symlink(share.path() / "users", start.path() / "kestrum/users");
  }
  RunOutcome alone;
  const std::vector<std::string> whole = StartFolderPc(starts[0].path()).RunAndTakeEntries(alone);
  ASSERT_EQ(alone.how, RunEnd::kExitKey);
  ASSERT_GT(whole.size(), 3u);

  StartFolderPc first(starts[0].path());
  StartFolderPc second(starts[1].path());
  RunOutcome outcomes[2];
  std::vector<std::string> lists[2];
  std::latch listed(1);
  std::atomic<bool> secondEnded{false};
  first.watched.after = [&](std::string_view line) {
    if (!line.starts_with("dir ")) return;
    listed.count_down();
    while (!secondEnded && second.faults.Calls(testing::FsOp::kFolderLock) < 3)
      std::this_thread::sleep_for(1ms);
  };
  std::thread secondRun([&] {
    listed.wait();
    lists[1] = second.RunAndTakeEntries(outcomes[1]);
    secondEnded = true;
  });
  lists[0] = first.RunAndTakeEntries(outcomes[0]);
  secondRun.join();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    EXPECT_EQ(outcomes[i].how, RunEnd::kExitKey)
        << "error " << outcomes[i].errorNumber << " " << outcomes[i].fileName;
    EXPECT_EQ(lists[i], whole);
  }
  EXPECT_FALSE(share.Exists("users/sdir.txt"));
  EXPECT_EQ(share.Read("users/index.dat"), "");
}

// Two start folders each of whose users folder is the other start folder:
// each run holds its own start folder and then wants the other's. Neither
// waits for the other for ever: a run that waits for its users folder lets
// its start folder go, and both runs show their lists.
TEST(OwnFiles, TwoStartFoldersThatAreEachOthersUsersFoldersDoNotHoldEachOtherUp) {
  TempDir starts[2];
  for (const TempDir& start : starts) {
    start.Write("index.cfg", std::string(kConfig));
    start.Write("notes.txt", "notes\r\n");
    fs::create_directory(start.path() / "kestrum");
  }
  for (int i = 0; i < 2; ++i)
    fs::create_directory_symlink(starts[1 - i].path(), starts[i].path() / "kestrum/users");
  StartFolderPc pcs[2] = {StartFolderPc(starts[0].path()), StartFolderPc(starts[1].path())};
  // Each run goes on to its listing only once the other has its start
  // folder's lock (its batch file is written then).
  std::latch batchFiles(2);
  for (StartFolderPc& pc : pcs) {
    pc.program.driveLockPatience = 30s;
    pc.watched.before = [&](std::string_view line) {
      if (line == "dummy") batchFiles.arrive_and_wait();
    };
  }
  RunOutcome outcomes[2];
  std::vector<std::string> lists[2];
  std::vector<std::thread> runs;
  for (int i = 0; i < 2; ++i)
    runs.emplace_back([&, i] { lists[i] = pcs[i].RunAndTakeEntries(outcomes[i]); });
  for (std::thread& run : runs) run.join();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    EXPECT_EQ(outcomes[i].how, RunEnd::kExitKey) << "error " << outcomes[i].errorNumber;
    EXPECT_FALSE(lists[i].empty());
    EXPECT_FALSE(starts[i].Exists("sdir.txt"));
  }
}

// Pairs of runs started together on a drive of 10,000 files: the second of
// each pair waits for the first, and both show the whole list.
TEST(OwnFiles, TwentyPairsOfRunsStartedTogetherEachShowTheWholeList) {
  TempDir drive;
  drive.Write("index.cfg", std::string(kConfig));
  drive.Write("kestrum/users/index.dat", "");
  for (int user = 0; user < 100; ++user)
    for (int file = 0; file < 100; ++file)
      drive.Write(
          "kestrum/users/user" + std::to_string(user) + "/f" + std::to_string(file) + ".txt", "");
  RunOutcome alone;
  const std::vector<std::string> whole = SharedDrivePc(drive.path()).RunAndTakeEntries(alone);
  ASSERT_EQ(alone.how, RunEnd::kExitKey);
  ASSERT_GT(whole.size(), 10000u);

  int wrong = 0;
  for (int pair = 0; pair < 20; ++pair) {
    std::latch start(2);
    RunOutcome outcomes[2];
    std::vector<std::string> lists[2];
    std::vector<std::thread> runs;
    for (int i = 0; i < 2; ++i) {
      runs.emplace_back([&, i] {
        SharedDrivePc pc(drive.path());
        start.arrive_and_wait();
        lists[i] = pc.RunAndTakeEntries(outcomes[i]);
      });
    }
    for (std::thread& run : runs) run.join();
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE("pair " + std::to_string(pair) + ", run " + std::to_string(i));
      EXPECT_EQ(outcomes[i].how, RunEnd::kExitKey) << "error " << outcomes[i].errorNumber;
      if (lists[i] != whole) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0) << "runs that showed another list than the whole one";
  EXPECT_FALSE(drive.Exists("dummy.bat"));
  EXPECT_FALSE(drive.Exists("kestrum/users/sdir.txt"));
  EXPECT_EQ(drive.Read("kestrum/users/index.dat"), "");
}

}  // namespace
}  // namespace dov
