// Whole runs in-process on a real temporary drive.
#include "app/program.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

#include "support/deep_chains.h"
#include "support/test_pc.h"

namespace dov {
namespace {

using testing::TestPc;

// Runs every command through the real interpreter, and lets a test look at
// the screen before each one.
class WatchedShell : public CommandShell {
 public:
  explicit WatchedShell(CommandShell& real) : real_(real) {}
  void RunCommand(std::string_view line) override {
    if (before) before(line);
    real_.RunCommand(line);
  }
  std::optional<DosError> OutputError() const override { return real_.OutputError(); }
  std::function<void(std::string_view)> before;

 private:
  CommandShell& real_;
};

struct DrivePc : TestPc {
  DrivePc() {
    machine.WatchCommands(watched);
    WriteFile("index.cfg", "# settings\r\nignored\r\n  Status  \r\n");
    WriteFile("kestrum/users/anna/notes.txt", "notes");
    WriteFile("kestrum/users/bram/todo.txt", "todo");
  }
  WatchedShell watched{shell};
  Program& watchedProgram = program;

  // Runs until the script runs out of keys in the browser.
  void RunToBrowser() { EXPECT_THROW(watchedProgram.Run(), ScriptExhausted); }
};

TEST(RunProgram, StartScreenIsExact) {
  DrivePc pc;
  Screen snapshot;
  bool taken = false;
  pc.watched.before = [&](std::string_view line) {
    if (taken) return;
    taken = true;
    EXPECT_EQ(line, "dummy");
    snapshot = pc.screen;
  };
  pc.RunToBrowser();
  ASSERT_TRUE(taken);
  auto text = [&](int row, int from, int to) {
    std::string s;
    for (int c = from; c <= to; ++c) s.push_back(static_cast<char>(snapshot.At(row, c).code));
    return s;
  };
  EXPECT_EQ(text(2, 22, 49), "DOVRALIN Ver 1.4  by WOLMEK.");
  EXPECT_EQ(snapshot.At(2, 22).fg, 12);
  EXPECT_EQ(text(4, 15, 59), "Een ogenblikje,de gegevens worden gesorteerd!");
  EXPECT_EQ(text(5, 18, 56), "One moment please,the dates are sorted.");
  for (int row : {4, 5}) EXPECT_EQ(snapshot.At(row, 20).fg, 10);
  for (int col = 5; col <= 74; ++col) EXPECT_EQ(snapshot.At(8, col), (Cell{178, 9, 0, false}));
  // Everything else is blank in 7 on 0.
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      bool text_cell = (row == 2 && col >= 22 && col <= 49) ||
                       (row == 4 && col >= 15 && col <= 59) ||
                       (row == 5 && col >= 18 && col <= 56) || (row == 8 && col >= 5 && col <= 74);
      if (!text_cell) {
        EXPECT_EQ(snapshot.At(row, col), (Cell{32, 7, 0, false})) << row << "," << col;
      }
    }
  }
  EXPECT_FALSE(snapshot.cursor().visible);
  EXPECT_EQ(snapshot.foreground(), 7);
  EXPECT_EQ(snapshot.background(), 0);
}

TEST(RunProgram, F10InTheMiddleOfIndexBuildingEndsTheRun) {
  DrivePc pc;
  pc.keyboard.AtBoundary(200, Extended(scan::kF10));
  std::vector<std::string> commands;
  pc.watched.before = [&](std::string_view line) { commands.emplace_back(line); };
  RunOutcome outcome = pc.watchedProgram.Run();
  EXPECT_EQ(outcome.how, RunEnd::kExitKey);
  EXPECT_EQ(outcome.exitStatus, 0);
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back(), "cd\\");
  EXPECT_TRUE(pc.drive.current().empty());
  EXPECT_EQ(pc.screen.At(1, 1), (Cell{32, 7, 0, false}));
  EXPECT_EQ(pc.screen.At(8, 5), (Cell{32, 7, 0, false}));
  EXPECT_TRUE(pc.screen.cursor().visible);
}

TEST(RunProgram, F10AsAnOrdinaryKeyBeforeTheTrapsAreArmed) {
  DrivePc pc;
  // Pressed at the first boundary (after the clear), before F10 is armed:
  // it stays in the buffer and the browser's key wait takes it as an
  // ordinary key.
  pc.keyboard.AtBoundary(1, Extended(scan::kF10));
  pc.RunToBrowser();
  EXPECT_FALSE(pc.keyboard.HasKey());
}

TEST(RunProgram, CtrlCInTheDescriptionInputEndsTheRunAtOnce) {
  DrivePc pc;
  pc.keyboard.OnWait(Extended(scan::kF2));
  pc.keyboard.Type("abc");
  pc.keyboard.OnWait(Ordinary(3));
  RunOutcome outcome = pc.watchedProgram.Run();
  EXPECT_EQ(outcome.how, RunEnd::kBreak);
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(pc.ReadFile("kestrum/users/index.dat"), "");
  EXPECT_FALSE(pc.drive.current().empty());  // no "cd\"
}

TEST(RunProgram, MissingConfigurationGivesTheStandardReport) {
  TestPc pc;
  pc.WriteFile("kestrum/users/x.txt", "x");
  RunOutcome outcome = pc.Run();
  EXPECT_EQ(outcome.how, RunEnd::kStandardReport);
  EXPECT_EQ(outcome.errorNumber, 53);
  EXPECT_EQ(outcome.message, "File not found");
  EXPECT_EQ(outcome.fileName, "C:\\INDEX.CFG");
  EXPECT_NE(outcome.exitStatus, 0);
  EXPECT_EQ(pc.out.written.rfind(
                "\r\nFile not found in line No line number in module DOVRALI4 at address ", 0),
            0u);
  EXPECT_TRUE(pc.speaker.played.empty());
  EXPECT_FALSE(pc.Exists("dummy.bat"));
}

TEST(RunProgram, ErrorAfterTheTrapsAreArmedGoesToTheErrorTrap) {
  DrivePc pc;
  std::filesystem::create_directories(pc.root / "kestrum/users/index.dat");
  std::string shown;
  pc.watched.before = [&](std::string_view line) {
    if (line == "cd\\") shown = pc.Row(pc.screen.cursor().row - 1);
  };
  RunOutcome outcome = pc.watchedProgram.Run();
  EXPECT_EQ(outcome.how, RunEnd::kErrorTrap);
  EXPECT_EQ(outcome.errorNumber, 75);
  EXPECT_EQ(outcome.fileName, "C:\\KESTRUM\\USERS\\INDEX.DAT");
  EXPECT_NE(shown.find(" Error no.  75   "), std::string::npos) << shown;
  EXPECT_EQ(pc.speaker.played.size(), 2u);
  EXPECT_TRUE(pc.drive.current().empty());
}

TEST(RunProgram, EmptyTreeReachesTheBrowser) {
  TestPc pc;
  pc.WriteFile("index.cfg", "");
  std::filesystem::create_directories(pc.root / "kestrum/users");
  EXPECT_THROW(pc.Run(), ScriptExhausted);
  EXPECT_EQ(pc.program.state().view, (ViewState{4, 6, 24}));
  EXPECT_FALSE(pc.Exists("dummy.bat"));
  EXPECT_FALSE(pc.Exists("kestrum/users/sdir.txt"));
  EXPECT_TRUE(pc.Exists("kestrum/users/index.dat"));
}

// The listing and the description records are spent once the entries hold
// what they had; the browser works on the entries alone.
TEST(RunProgram, TheListingAndTheRecordsAreFreedOnceTheEntriesHoldThem) {
  DrivePc pc;
  pc.WriteFile("kestrum/users/index.dat", "NOTES    TXT   a note\r\n");
  pc.RunToBrowser();
  const ProgramState& state = pc.watchedProgram.state();
  EXPECT_EQ(state.listing.slots.size(), 0u);
  EXPECT_EQ(state.descriptions.records.size(), 0u);
  EXPECT_EQ(state.descriptions.recordCount, 1);
  bool described = false;
  for (std::int64_t k = 1; k < state.entries.entryCount; ++k) {
    if (state.entries.entryText.at(k).substr(0, 12) != "NOTES    TXT") continue;
    EXPECT_EQ(state.entries.description.at(k), " a note");
    described = true;
  }
  EXPECT_TRUE(described);
  EXPECT_EQ(pc.Cells(3, 4, 5), "\\ ");  // the first entry, the users folder, is on the screen
}

// The run's outcome names the folders that the listing could not read whole,
// for main to report once the terminal is given back.
TEST(RunProgram, TheOutcomeNamesTheFoldersTheListingCouldNotReadWhole) {
  for (bool unreadable : {false, true}) {
    DrivePc pc;
    if (unreadable) pc.faults.Inject(testing::Fail(testing::FsOp::kOpenFolder, EACCES).On("bram"));
    pc.keyboard.OnWait(Extended(scan::kF10));
    const RunOutcome outcome = pc.Run();
    EXPECT_EQ(outcome.how, RunEnd::kExitKey);
    EXPECT_EQ(outcome.listing.incompleteFolders, unreadable ? 1 : 0);
    EXPECT_EQ(outcome.listing.firstHostPath, unreadable ? "kestrum/users/bram" : "");
  }
}

// A chain of folders too deep for the listing (each level's short name
// 12 characters, so level 2519 makes the longest header line): the run
// lists every folder above that depth, reaches the browser and ends with
// F10 as any run, and its outcome counts the one folder left out.
TEST(RunProgram, AFolderTooDeepForTheListingIsLeftOutAndTheRunGoesOn) {
  testing::TempDir dir;
  dir.Write("index.cfg", "kestrum\\users\r\nStatus\r\n");
  dir.Write("kestrum/users/index.dat", "");
  RealFileSystem disk(dir.path());
  testing::DeepChains chains(disk, {"kestrum", "users"}, {"ab"}, "abcdefgh.ijk", 3000);
  KeyTraps traps;
  ScriptedKeyboard keyboard(traps);
  RecordingSpeaker speaker;
  testing::WatchedDisplay display;
  Machine machine({traps, keyboard, speaker, chains, &display});
  testing::RecordingOutput out;
  Program program(machine, out);
  keyboard.OnWait(Extended(scan::kF10));
  const RunOutcome outcome = program.Run();
  EXPECT_EQ(outcome.how, RunEnd::kExitKey) << outcome.errorNumber;
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.listing.tooDeepFolders, 1);
  EXPECT_EQ(outcome.listing.firstTooDeepHostPath, chains.HostPathOf(0, 2520));
  EXPECT_FALSE(dir.Exists("kestrum/users/sdir.txt"));
  // The users folder, then per level its folder line and its section: the
  // header, the folder (but at the deepest level) and the file.
  const std::int64_t entries = program.state().entries.entryCount - 1;
  EXPECT_GT(entries, 2519 * 3);
  EXPECT_EQ(TooDeepListingLine(outcome.listing),
            "dovralin: 1 folder is too deep for the listing (its header line would pass 32767 "
            "characters) and is left out with everything below it; the first is " +
                chains.HostPathOf(0, 2520) + "\n");
}

}  // namespace
}  // namespace dov
