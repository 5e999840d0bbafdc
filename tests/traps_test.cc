/*
 * Exercises how the program reacts to trapped function keys, to the exit key and to run errors, on
 * a simulated PC with scripted keys, screen, speaker and output. A press of an armed key only
 * marks its trap pending, and a later call to ServiceTraps runs the handler. The exit key, the
 * error trap and the standard report end a run by throwing RunEnded, which Ending turns into an
 * outcome to compare. The screen is cleared before a run ends, so SpyShell's hook reads the error
 * line while the shell command runs.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "support/test_pc.h"

namespace dov {
namespace {

using testing::TestPc;

// A command interpreter that records its lines, lets a test look at the
// screen while a command runs, and can fail.
class SpyShell : public CommandShell {
 public:
  // The line is recorded and the hook run before the throw, so even a failing command leaves its
  // trace. A failWith of 0 means success.
  void RunCommand(std::string_view line) override {
    lines.emplace_back(line);
    if (during) during();
    if (failWith) throw DosError(failWith);
  }
  std::optional<DosError> OutputError() const override { return std::nullopt; }
  std::vector<std::string> lines;
  std::function<void()> during;
  int failWith = 0;
};

struct SpyPc : TestPc {
  // The body runs after the members are constructed, so spy already exists when it is registered.
  SpyPc() { machine.WatchCommands(spy); }
  SpyShell spy;
  Program& spyProgram = program;
};

// Only RunEnded is caught; another exception reaches the test itself. If f returns, the failure is
// recorded without stopping the test, and the caller goes on with a default outcome.
RunOutcome Ending(const std::function<void()>& f) {
  try {
    f();
  } catch (const RunEnded& ended) {
    return ended.outcome;
  }
  ADD_FAILURE() << "the run did not end";
  return {};
}

TEST(ServiceTraps, F10WithAnyModifierIsTakenAndRunsItsHandlerOnce) {
  // F1 to F10 have consecutive codes within each modifier, so F1's code plus 9 is F10's. The sums
  // are int, and the casts give the list one element type.
  for (std::uint8_t scanCode : {scan::kF10, std::uint8_t(scan::kShiftF1 + 9),
                                std::uint8_t(scan::kCtrlF1 + 9), std::uint8_t(scan::kAltF1 + 9)}) {
    TestPc pc;
    int runs = 0;
    TrapState during = TrapState::kOff;
    pc.console.TrapFunctionKey(TrapKey::kF10, [&] {
      ++runs;
      during = pc.traps.state(TrapKey::kF10);
    });
    // Two presses before any service fold into one pending trap, hence a single run.
    pc.keyboard.PressNow(Extended(scanCode));
    pc.keyboard.PressNow(Extended(scanCode));
    EXPECT_FALSE(pc.keyboard.HasKey()) << int(scanCode);
    pc.program.ServiceTraps();
    pc.program.ServiceTraps();
    EXPECT_EQ(runs, 1) << int(scanCode);
    EXPECT_EQ(during, TrapState::kHeld);
    EXPECT_EQ(pc.traps.state(TrapKey::kF10), TrapState::kOn);
  }
}

TEST(ServiceTraps, KeysAreOrdinaryBeforeArmingAndWhileACommandRuns) {
  TestPc pc;
  pc.keyboard.PressNow(Extended(scan::kF10));
  // An extended key reads as a zero character followed by its scan code. The string is built from
  // a character list because a literal would stop at the zero.
  EXPECT_EQ(pc.keyboard.PollKey(), std::string({'\0', char(68)}));
  pc.console.TrapFunctionKey(TrapKey::kF10, [] {});
  pc.traps.SetSuspended(true);
  pc.keyboard.PressNow(Extended(scan::kF10));
  // What counts is the state at the moment of the press: lifting the suspension does not turn the
  // queued key into a trap.
  pc.traps.SetSuspended(false);
  EXPECT_FALSE(pc.traps.pending(TrapKey::kF10));
  EXPECT_EQ(pc.keyboard.PollKey(), std::string({'\0', char(68)}));
}

TEST(ServiceTraps, OneHandlerPerCallTheFirstPressedFirst) {
  TestPc pc;
  std::vector<std::string> order;
  pc.console.TrapFunctionKey(TrapKey::kF10, [&] { order.push_back("F10"); });
  pc.console.TrapFunctionKey(TrapKey::kF2, [&] { order.push_back("F2"); });
  // F2's handler starts only in this state; without it the second call would leave F2 pending.
  pc.program.SetWaitingForKey(true);
  pc.keyboard.PressNow(Extended(scan::kF10));
  pc.keyboard.PressNow(Extended(scan::kF2));
  pc.program.ServiceTraps();
  EXPECT_EQ(order, std::vector<std::string>{"F10"});
  pc.program.ServiceTraps();
  EXPECT_EQ(order, (std::vector<std::string>{"F10", "F2"}));
}

TEST(ServiceTraps, OwnKeyPressedDuringItsHandlerStartsItOnceMore) {
  TestPc pc;
  int runs = 0;
  pc.program.SetWaitingForKey(true);
  pc.console.TrapFunctionKey(TrapKey::kF2, [&] {
    if (++runs == 1) {
      pc.keyboard.PressNow(Extended(scan::kF2));
      pc.keyboard.PressNow(Extended(scan::kF2));
      pc.program.ServiceTraps();  // held: not started inside itself
    }
  });
  pc.keyboard.PressNow(Extended(scan::kF2));
  // The first call makes run 1, whose two presses fold into one pending trap. The second call
  // makes run 2, which presses nothing, so the last two calls find nothing to do.
  for (int i = 0; i < 4; ++i) pc.program.ServiceTraps();
  EXPECT_EQ(runs, 2);
}

TEST(ServiceTraps, OtherKeyStaysTrappedWhileAHandlerRuns) {
  TestPc pc;
  bool exitRan = false;
  pc.program.SetWaitingForKey(true);
  pc.console.TrapFunctionKey(TrapKey::kF10, [&] { exitRan = true; });
  pc.console.TrapFunctionKey(TrapKey::kF2, [&] {
    pc.keyboard.PressNow(Extended(scan::kF10));
    // F2's trap is held here, but F10's is not, so this nested call runs the F10 handler before
    // the F2 handler returns.
    pc.program.ServiceTraps();
  });
  pc.keyboard.PressNow(Extended(scan::kF2));
  pc.program.ServiceTraps();
  EXPECT_TRUE(exitRan);
}

TEST(ServiceTraps, F2WaitsUntilTheBrowserWaitsForAKey) {
  TestPc pc;
  int runs = 0;
  pc.console.TrapFunctionKey(TrapKey::kF2, [&] { ++runs; });
  pc.keyboard.PressNow(Extended(scan::kF2));
  pc.program.ServiceTraps();
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(pc.traps.pending(TrapKey::kF2));
  pc.program.SetWaitingForKey(true);
  pc.program.ServiceTraps();
  EXPECT_EQ(runs, 1);
}

TEST(ServiceTraps, NothingStartsOnceTheErrorTrapIsEntered) {
  TestPc pc;
  int runs = 0;
  pc.console.TrapFunctionKey(TrapKey::kF10, [&] { ++runs; });
  // The error trap's tune is a step inside the trap.
  pc.speaker.onPlay = [&] {
    pc.keyboard.PressNow(Extended(scan::kF10));
    pc.program.ServiceTraps();
  };
  Ending([&] { pc.program.HandleRunError(DosError(53)); });
  // Proves that the press inside the trap took place; without it, zero runs would show nothing.
  EXPECT_EQ(pc.speaker.tunes, 1);
  EXPECT_EQ(runs, 0);
}

TEST(ServiceTraps, ScriptedKeyArrivesAtTheNthBoundary) {
  TestPc pc;
  int runs = 0;
  pc.console.TrapFunctionKey(TrapKey::kF10, [&] { ++runs; });
  pc.keyboard.AtBoundary(3, Extended(scan::kF10));
  pc.program.ServiceTraps();
  pc.program.ServiceTraps();
  EXPECT_EQ(runs, 0);
  // Each call counts as a boundary, and the key arriving at the third is served within that same
  // call.
  pc.program.ServiceTraps();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(pc.traps.attention());
}

TEST(HandleExitKey, MakesTheRootCurrentClearsIn7On0AndEnds) {
  SpyPc pc;
  pc.screen.SetColors(0, 7);
  pc.screen.WriteText("something");
  RunOutcome outcome = Ending([&] { pc.spyProgram.HandleExitKey(); });
  EXPECT_EQ(outcome.how, RunEnd::kExitKey);
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(pc.spy.lines, std::vector<std::string>{"cd\\"});
  // A cell lists character, foreground and background. The colours set above were 0 on 7, so 7 on
  // 0 shows that the exit key picks its own.
  EXPECT_EQ(pc.screen.At(1, 1), (Cell{32, 7, 0, false}));
  EXPECT_EQ(pc.screen.At(25, 80), (Cell{32, 7, 0, false}));
  EXPECT_TRUE(pc.screen.cursor().visible);
}

TEST(HandleRunError, ShowsTheNumberPlaysItsTuneAndClearsInTheColoursInForce) {
  SpyPc pc;
  pc.screen.SetColors(0, 7);
  pc.screen.MoveCursor(10, 5);
  std::string shown;
  // The trap clears the screen later, so the message can only be read while the command runs.
  pc.spy.during = [&] { shown = pc.Cells(10, 5, 25); };
  RunOutcome outcome = Ending([&] { pc.spyProgram.HandleRunError(DosError(53)); });
  EXPECT_EQ(shown.substr(0, 17), " Error no.  53   ");
  // Columns 5 to 25 make 21 cells: 17 of message, then 4 blanks because this error has no device
  // text.
  EXPECT_EQ(shown.substr(17), "    ");
  EXPECT_EQ(pc.spy.lines, std::vector<std::string>{"cd\\"});
  ASSERT_EQ(pc.speaker.played.size(), 2u);
  EXPECT_NEAR(pc.speaker.played[0].frequency, 440.0, 0.01);
  EXPECT_NEAR(pc.speaker.played[1].frequency, 349.23, 0.01);
  // Unlike the exit key, the trap clears in the colours it finds, here 0 on 7.
  EXPECT_EQ(pc.screen.At(10, 5), (Cell{32, 0, 7, false}));
  EXPECT_EQ(outcome.how, RunEnd::kErrorTrap);
  EXPECT_EQ(outcome.errorNumber, 53);
  EXPECT_EQ(outcome.message, "File not found");
  EXPECT_NE(outcome.exitStatus, 0);
}

TEST(HandleRunError, DeviceTextStandsBeforeTheLineEnd) {
  SpyPc pc;
  pc.screen.MoveCursor(3, 1);
  std::string shown;
  int cursorRow = 0;
  pc.spy.during = [&] {
    shown = pc.Cells(3, 1, 20);
    cursorRow = pc.screen.cursor().row;
  };
  Ending([&] { pc.spyProgram.HandleRunError(DosError(71, "A:")); });
  EXPECT_EQ(shown, " Error no.  71   A: ");
  // The message began on row 3, so its line end has been written before the command starts.
  EXPECT_EQ(cursorRow, 4);
}

TEST(HandleRunError, ASecondErrorGivesTheStandardReport) {
  SpyPc pc;
  // The trap's own shell command fails, so error 7 replaces 53 in the report and the outcome.
  pc.spy.failWith = 7;
  RunOutcome outcome = Ending([&] { pc.spyProgram.HandleRunError(DosError(53)); });
  EXPECT_EQ(outcome.how, RunEnd::kStandardReport);
  EXPECT_EQ(outcome.errorNumber, 7);
  // Two characters of line end and the 13 of the message.
  EXPECT_EQ(pc.out.written.substr(0, 2 + 13), "\r\nOut of memory");
}

TEST(StandardErrorReport, WritesTheMessageAndLocation) {
  TestPc pc;
  RunOutcome outcome = Ending([&] { pc.program.StandardErrorReport(DosError(53)); });
  EXPECT_EQ(
      pc.out.written,
      "\r\nFile not found in line No line number in module DOVRALI4 at address 1000:0002\r\n");
  EXPECT_EQ(outcome.how, RunEnd::kStandardReport);
  // The tune belongs to the error trap, not to this report.
  EXPECT_TRUE(pc.speaker.played.empty());
}

TEST(StandardErrorReport, WaitsForAKeyWhenNotRedirected) {
  TestPc pc;
  pc.out.redirected = false;
  pc.keyboard.PressNow(Ordinary('a'));  // typed before: discarded
  pc.keyboard.OnWait(Ordinary('b'));
  // 999 % 256 is 231, a number without a message of its own.
  Ending([&] { pc.program.StandardErrorReport(DosError(999 % 256)); });
  EXPECT_NE(pc.out.written.find("Unprintable error"), std::string::npos);
  EXPECT_NE(pc.out.written.find("\r\nHit any key to return to system\r\n"), std::string::npos);
  EXPECT_TRUE(pc.keyboard.exhausted());
}

// A write to standard output that fails (its reader has gone) ends the
// report there: nothing more is written and no key is waited for.
TEST(StandardErrorReport, AFailedWriteEndsTheReport) {
  TestPc pc;
  pc.out.redirected = false;
  pc.out.failAfter = 10;
  pc.keyboard.OnWait(Ordinary('b'));
  RunOutcome outcome = Ending([&] { pc.program.StandardErrorReport(DosError(53)); });
  EXPECT_EQ(outcome.how, RunEnd::kStandardReport);
  EXPECT_EQ(outcome.errorNumber, 53);
  // The first line end fits within the limit of 10, but the 14 characters of "File not found" do
  // not, and no part of them is kept.
  EXPECT_EQ(pc.out.written, "\r\n");
  EXPECT_FALSE(pc.keyboard.exhausted()) << "it waited for a key";
}

}  // namespace
}  // namespace dov
