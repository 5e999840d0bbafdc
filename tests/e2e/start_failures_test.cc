// The built program in a pseudo-terminal when it cannot start or cannot
// finish its report: a start folder that was removed, too few file
// descriptors (ulimit -n 4 to 8), and a standard output whose reader has
// gone. Each must end with one line on standard error that gives the real
// reason and its exit status, never an abort or a signal, and leave the
// terminal's modes as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "e2e/e2e_drive.h"
#include "e2e/pty_terminal.h"

namespace dov::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Runs a shell line in the terminal, in the drive folder, and waits for it.
// Descriptors that the test's own parent left open are closed first, so that
// the program has only standard input, output and error.
struct ShellRun {
  ShellRun(const fs::path& drive, const std::string& line) : term(Options(drive)) {
    term.Start({"/bin/sh", "-c", "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; " + line});
    ended = term.WaitExit(30s);
  }
  static PtyTerminal::Options Options(const fs::path& drive) {
    PtyTerminal::Options o;
    o.cwd = drive;
    return o;
  }
  PtyTerminal term;
  bool ended = false;
};

// One line on standard error, and the terminal's modes as before.
void ExpectOneLineAndTheModesAsBefore(const ShellRun& run) {
  const std::string err = run.term.stderrText();
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "not one line: " << err;
  EXPECT_EQ(run.term.termSignal(), 0) << err;
  EXPECT_FALSE(run.term.altScreen()) << "the alternate screen was not left";
  EXPECT_EQ(run.term.modesNow(), run.term.modesBefore())
      << "tty modes now: " << Describe(run.term.modesNow())
      << "\nbefore: " << Describe(run.term.modesBefore());
}

TEST(StartFailures, ARemovedStartFolderIsOneLineAndStatus2) {
  ScratchDir scratch;
  const fs::path gone = scratch.path() / "gone";
  fs::create_directory(gone);
  // The shell stands in the folder and removes it before the program starts.
  ShellRun run(gone, "rmdir " + Quoted(gone) + " && exec " + Quoted(ProgramBinary()));
  ASSERT_TRUE(run.ended) << run.term.ScreenDump();
  EXPECT_EQ(run.term.exitStatus(), 2);
  EXPECT_EQ(run.term.stderrText(),
            "dovralin: cannot open the start folder as drive C: No such file or directory\n");
  ExpectOneLineAndTheModesAsBefore(run);
}

class FewDescriptors : public ::testing::TestWithParam<int> {};

TEST_P(FewDescriptors, AreOneLineWithTheRealReasonAndStatus2) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' own checks open descriptors (a pipe to test whether
  // memory can be read), and report false errors when none is left.
  GTEST_SKIP() << "a sanitized program needs descriptors of its own";
#endif
  ScratchDir drive;
  MakeTinyDrive(drive.path());
  ShellRun run(drive.path(),
               "ulimit -n " + std::to_string(GetParam()) + " && exec " + Quoted(ProgramBinary()));
  ASSERT_TRUE(run.ended) << "still running\n" << run.term.ScreenDump();
  EXPECT_EQ(run.term.exitStatus(), 2) << run.term.stderrText();
  const std::string err = run.term.stderrText();
  EXPECT_EQ(err.rfind("dovralin: ", 0), 0u) << err;
  EXPECT_NE(err.find("Too many open files"), std::string::npos) << err;
  EXPECT_EQ(err.find("not known"), std::string::npos) << err;
  EXPECT_EQ(err.find("no terminal"), std::string::npos) << "there is one: " << err;
  ExpectOneLineAndTheModesAsBefore(run);
  EXPECT_FALSE(fs::exists(drive.path() / "dummy.bat"));
}

INSTANTIATE_TEST_SUITE_P(UlimitN, FewDescriptors, ::testing::Range(4, 9),
                         [](const auto& info) { return std::to_string(info.param); });

// "dovralin | true" without index.cfg: the standard error report goes to a
// pipe whose reader has gone. The failed write ends the report; the run ends
// as after any report, with the terminal given back.
TEST(StartFailures, AReportIntoAPipeWithoutReaderEndsTheRunWithStatus1) {
  ScratchDir drive;
  fs::create_directories(drive.path() / "kestrum" / "users");
  // The pipe's reading end is closed before the program starts (perl, which
  // every Debian system has); the status is the program's, not the pipe's.
  ShellRun run(drive.path(),
               "exec perl -e 'pipe(my $r, my $w) or die; close $r; "
               "open(STDOUT, \">&\", $w) or die; close $w; exec @ARGV or die' " +
                   Quoted(ProgramBinary()));
  ASSERT_TRUE(run.ended) << "still running\n" << run.term.ScreenDump();
  EXPECT_EQ(run.term.exitStatus(), 1) << "141 is the end by SIGPIPE";
  EXPECT_EQ(run.term.stderrText(), "dovralin: error 53: File not found (C:\\INDEX.CFG)\n");
  ExpectOneLineAndTheModesAsBefore(run);
  EXPECT_TRUE(run.term.everAltScreen()) << "the terminal was never started";
}

}  // namespace
}  // namespace dov::e2e
