// The ways a run ends after an error or F10.
//
// The error trap shows its text where the cursor stood, in the colours in
// force, plays its tune, makes the root directory current and clears the
// screen. Its text is visible only for a moment, so the run also reports the
// error once the terminal is the user's again (main writes a line with the
// number, the message and the file to standard error and exits non-zero).
//
// The standard error report goes to standard output. Its code location is
// "SSSS:OOOO": the segment names the routine (1000 the driver, 1014 the error
// trap) and the offset the step that failed. A write there that fails (a
// pipe whose reader has gone) ends the report: nothing more is written, no
// key is waited for, and the run ends as after any report.
#include <cstdio>
#include <string>

#include "app/program.h"
#include "platform/machine.h"

namespace dov {

void Program::HandleExitKey() {
  machine_.commands().RunCommand("cd\\");
  ServiceTraps();
  machine_.screen.SetColors(7, 0);
  ServiceTraps();
  machine_.screen.ClearScreen();
  ServiceTraps();
  EndRun(RunOutcome::Left(RunEnd::kExitKey));
}

void Program::HandleRunError(const DosError& error) {
  RunFlags& run = state_.run;
  run.inErrorTrap = true;
  run.runError.errorNumber = error.number();
  if (!error.deviceText().empty()) run.runError.deviceText = error.deviceText();
  try {
    machine_.console.PlayTune("l48o4o3al48f");
    Screen& screen = machine_.screen;
    screen.WriteText(" Error no. ");
    screen.WriteText(" " + std::to_string(error.number()) + " ");
    screen.WriteText("  ");
    screen.WriteLine(run.runError.deviceText);
    machine_.console.Present();
    machine_.commands().RunCommand("cd\\");
    screen.ClearScreen();
  } catch (const DosError& second) {
    StandardErrorReport(second, kReportErrorTrap);
  }
  EndRun(RunOutcome::Failed(RunEnd::kErrorTrap, error));
}

void Program::StandardErrorReport(const DosError& error, std::uint32_t location) {
  char where[16];
  std::snprintf(where, sizeof where, "%04X:%04X", static_cast<unsigned>(location >> 16),
                static_cast<unsigned>(location & 0xFFFF));
  const char* message = ErrorMessage(error.number());
  bool written = true;
  for (const char* piece : {"\r\n", message, " in ", "line ", "No line number in ", "module ",
                            "DOVRALI4", " at address ", static_cast<const char*>(where), "\r\n"}) {
    written = written && out_.Write(piece);
  }
  state_.run.inErrorTrap = true;
  machine_.files.Close();
  machine_.console.speaker().Silence();
  if (written && !out_.Redirected()) {
    out_.Write("\r\nHit any key to return to system");
    out_.Pause();
    machine_.keyboard.Discard();
    try {
      machine_.keyboard.WaitKey();
    } catch (const DosError&) {
      // The terminal is gone: there is nobody to wait for.
    }
    out_.Write("\r\n");
  }
  EndRun(RunOutcome::Failed(RunEnd::kStandardReport, error));
}

}  // namespace dov
