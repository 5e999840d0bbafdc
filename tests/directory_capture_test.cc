#include "index/directory_capture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/counting_steps.h"
#include "support/test_pc.h"

namespace dov {
namespace {

using testing::CountingSteps;
using testing::TestPc;

// A command interpreter that records every line with the progress steps
// painted by then, and passes the line on to a real interpreter when given one.
class RecordingShell : public CommandShell {
 public:
  RecordingShell(const CountingSteps& steps, CommandShell* real) : steps_(steps), real_(real) {}
  void RunCommand(std::string_view line) override {
    lines.emplace_back(line);
    stepsAt.push_back(steps_.progressSteps);
    if (real_) real_->RunCommand(line);
  }
  std::optional<DosError> OutputError() const override {
    return real_ ? real_->OutputError() : std::nullopt;
  }
  std::vector<std::string> lines;
  std::vector<int> stepsAt;

 private:
  const CountingSteps& steps_;
  CommandShell* real_;
};

struct CapturePc : TestPc {
  explicit CapturePc(bool realShell)
      : recorder(steps, realShell ? static_cast<CommandShell*>(&shell) : nullptr) {}
  void Capture() { CaptureDirectory("kestrum\\users", files, recorder, steps); }
  CountingSteps steps;
  RecordingShell recorder;
};

TEST(CaptureDirectory, WritesTheBatchFileRunsTheThreeCommandsAndPaintsThreeSteps) {
  CapturePc pc(false);
  pc.WriteFile("dummy.bat", std::string(1000, 'x'));

  pc.Capture();

  // Nothing ran the batch file, so it is still there to look at.
  EXPECT_EQ(pc.ReadFile("dummy.bat"), "@echo off\r\ncd kestrum\\users\r\n");
  EXPECT_EQ(pc.ReadFile("dummy.bat").size(), 29u);
  EXPECT_EQ(pc.recorder.lines,
            (std::vector<std::string>{"dummy", "del C:\\dummy.bat", "dir /ogn/s > sdir.txt"}));
  // One step after the delete, one after the listing, one after index.dat.
  EXPECT_EQ(pc.recorder.stepsAt, (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(pc.steps.progressSteps, 3);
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

    pc.Capture();

    EXPECT_FALSE(pc.Exists("dummy.bat"));
    EXPECT_EQ(pc.drive.CurrentDosPath(), "C:\\KESTRUM\\USERS");
    EXPECT_TRUE(pc.Exists("kestrum/users/sdir.txt"));
    EXPECT_NE(pc.ReadFile("kestrum/users/sdir.txt").find("REPORT   DOC"), std::string::npos);
    EXPECT_EQ(pc.ReadFile("kestrum/users/index.dat"), present ? dat : "") << present;
    EXPECT_FALSE(pc.Exists("index.dat"));
    EXPECT_EQ(pc.steps.progressSteps, 3);
  }
}

TEST(CaptureDirectory, FileFailuresEndThePhaseWithTheirNumber) {
  CapturePc pc(false);
  std::filesystem::create_directory(pc.root / "index.dat");  // not a file
  try {
    pc.Capture();
    ADD_FAILURE() << "no error";
  } catch (const DosError& error) {
    EXPECT_EQ(error.number(), err::kPathFileAccess);
  }
  // The listing command ran, the third step was not painted.
  EXPECT_EQ(pc.recorder.lines.size(), 3u);
  EXPECT_EQ(pc.steps.progressSteps, 2);
  EXPECT_EQ(pc.OpenFiles(), 0);
}

TEST(CaptureDirectory, F10DuringThePhaseLeavesTheBatchFileBehind) {
  CapturePc pc(false);
  pc.console.TrapFunctionKey(TrapKey::kF10,
                             [&] { pc.program.EndRun(RunOutcome::Left(RunEnd::kExitKey)); });
  pc.keyboard.AtBoundary(2, Extended(scan::kF10));
  EXPECT_THROW(CaptureDirectory("kestrum\\users", pc.files, pc.recorder, pc.program), RunEnded);
  EXPECT_TRUE(pc.recorder.lines.empty());
  EXPECT_TRUE(pc.Exists("dummy.bat"));
  EXPECT_EQ(pc.OpenFiles(), 0);
}

}  // namespace
}  // namespace dov
