#include "index/directory_capture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/test_pc.h"

namespace dov {
namespace {

using testing::TestPc;

// A command interpreter that records every line with the progress position
// at that moment, and passes the line on to a real interpreter when given one.
class RecordingShell : public CommandShell {
 public:
  RecordingShell(Program& program, CommandShell* real) : program_(program), real_(real) {}
  void RunCommand(std::string_view line) override {
    lines.emplace_back(line);
    progressAt.push_back(program_.state.progress.progressPosition);
    if (real_) real_->RunCommand(line);
  }
  std::optional<DosError> OutputError() const override {
    return real_ ? real_->OutputError() : std::nullopt;
  }
  std::vector<std::string> lines;
  std::vector<std::int64_t> progressAt;

 private:
  Program& program_;
  CommandShell* real_;
};

struct CapturePc : TestPc {
  explicit CapturePc(bool realShell)
      : recorder(captureProgram, realShell ? static_cast<CommandShell*>(&shell) : nullptr) {
    captureProgram.state.configLines[1] = "kestrum\\users";
    captureProgram.state.progress.progressPosition = 1;
  }
  PlatformServices captureServices{console, drive, files, recorder, out};
  Program captureProgram{captureServices};
  RecordingShell recorder;
};

TEST(CaptureDirectory, WritesTheBatchFileRunsTheThreeCommandsAndPaintsThreeSteps) {
  CapturePc pc(false);
  pc.WriteFile("dummy.bat", std::string(1000, 'x'));

  CaptureDirectory(pc.captureProgram.state.configLines.UsersPath(), pc.captureProgram.pc.files,
                   pc.captureProgram.pc.shell, pc.captureProgram);

  // Nothing ran the batch file, so it is still there to look at.
  EXPECT_EQ(pc.ReadFile("dummy.bat"), "@echo off\r\ncd kestrum\\users\r\n");
  EXPECT_EQ(pc.ReadFile("dummy.bat").size(), 29u);
  EXPECT_EQ(pc.recorder.lines,
            (std::vector<std::string>{"dummy", "del C:\\dummy.bat", "dir /ogn/s > sdir.txt"}));
  // One step after the delete, one after the listing, one after index.dat.
  EXPECT_EQ(pc.recorder.progressAt, (std::vector<std::int64_t>{1, 1, 2}));
  EXPECT_EQ(pc.captureProgram.state.progress.progressPosition, 4);
  EXPECT_EQ(pc.Cells(8, 5, 7), std::string(3, char(176)));
  // The directory never changed: index.dat is made in the start directory.
  ASSERT_TRUE(pc.Exists("index.dat"));
  EXPECT_EQ(pc.ReadFile("index.dat"), "");
}

TEST(CaptureDirectory, WithTheInterpreterWorksInTheUsersDirectory) {
  for (bool present : {false, true}) {
    CapturePc pc(true);
    const std::string dat = "ANNA\\        x   hello\r\n" + std::string(1, char(26));
    pc.WriteFile("kestrum/users/anna/report.doc", "12345");
    if (present) pc.WriteFile("kestrum/users/index.dat", dat);

    CaptureDirectory(pc.captureProgram.state.configLines.UsersPath(), pc.captureProgram.pc.files,
                     pc.captureProgram.pc.shell, pc.captureProgram);

    EXPECT_FALSE(pc.Exists("dummy.bat"));
    EXPECT_EQ(pc.drive.CurrentDosPath(), "C:\\KESTRUM\\USERS");
    EXPECT_TRUE(pc.Exists("kestrum/users/sdir.txt"));
    EXPECT_NE(pc.ReadFile("kestrum/users/sdir.txt").find("REPORT   DOC"), std::string::npos);
    EXPECT_EQ(pc.ReadFile("kestrum/users/index.dat"), present ? dat : "") << present;
    EXPECT_FALSE(pc.Exists("index.dat"));
    EXPECT_EQ(pc.captureProgram.state.progress.progressPosition, 4);
  }
}

TEST(CaptureDirectory, FileFailuresEndThePhaseWithTheirNumber) {
  CapturePc pc(false);
  std::filesystem::create_directory(pc.root / "index.dat");  // not a file
  try {
    CaptureDirectory(pc.captureProgram.state.configLines.UsersPath(), pc.captureProgram.pc.files,
                     pc.captureProgram.pc.shell, pc.captureProgram);
    ADD_FAILURE() << "no error";
  } catch (const DosError& error) {
    EXPECT_EQ(error.number(), err::kPathFileAccess);
  }
  // The listing command ran, the third step was not painted.
  EXPECT_EQ(pc.recorder.lines.size(), 3u);
  EXPECT_EQ(pc.captureProgram.state.progress.progressPosition, 3);
  EXPECT_FALSE(pc.files.IsOpen());
}

TEST(CaptureDirectory, F10DuringThePhaseLeavesTheBatchFileBehind) {
  CapturePc pc(false);
  pc.console.TrapFunctionKey(TrapKey::kF10,
                             [&] { pc.captureProgram.EndRun(RunOutcome::Left(RunEnd::kExitKey)); });
  pc.keyboard.AtBoundary(2, Extended(scan::kF10));
  EXPECT_THROW(
      CaptureDirectory(pc.captureProgram.state.configLines.UsersPath(), pc.captureProgram.pc.files,
                       pc.captureProgram.pc.shell, pc.captureProgram),
      RunEnded);
  EXPECT_TRUE(pc.recorder.lines.empty());
  EXPECT_TRUE(pc.Exists("dummy.bat"));
  EXPECT_FALSE(pc.files.IsOpen());
}

}  // namespace
}  // namespace dov
