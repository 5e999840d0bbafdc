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
// trap) and the offset the step that failed.
#include "app/traps.h"

#include <cstdio>
#include <string>

#include "app/program.h"

namespace dov {

void HandleExitKey(Program& program) {
  PlatformServices& pc = program.pc;
  pc.shell.RunCommand("cd\\");
  program.ServiceTraps();
  pc.screen().SetColors(7, 0);
  program.ServiceTraps();
  pc.screen().ClearScreen();
  program.ServiceTraps();
  program.EndRun(RunOutcome::Left(RunEnd::kExitKey));
}

void HandleRunError(Program& program, const DosError& error) {
  RunFlags& run = program.state.run;
  PlatformServices& pc = program.pc;
  run.inErrorTrap = true;
  run.runError.errorNumber = error.number();
  if (!error.deviceText().empty()) run.runError.deviceText = error.deviceText();
  try {
    pc.console.PlayTune("l48o4o3al48f");
    Screen& screen = pc.screen();
    screen.WriteText(" Error no. ");
    screen.WriteText(" " + std::to_string(error.number()) + " ");
    screen.WriteText("  ");
    screen.WriteLine(run.runError.deviceText);
    pc.console.Present();
    pc.shell.RunCommand("cd\\");
    screen.ClearScreen();
  } catch (const DosError& second) {
    StandardErrorReport(program, second, kReportErrorTrap);
  }
  program.EndRun(RunOutcome::Failed(RunEnd::kErrorTrap, error));
}

void StandardErrorReport(Program& program, const DosError& error, std::uint32_t location) {
  PlatformServices& pc = program.pc;
  StandardOutput& out = pc.standardOutput;
  char where[16];
  std::snprintf(where, sizeof where, "%04X:%04X", static_cast<unsigned>(location >> 16),
                static_cast<unsigned>(location & 0xFFFF));
  const char* message = ErrorMessage(error.number());
  for (const char* piece : {"\r\n", message, " in ", "line ", "No line number in ", "module ",
                            "DOVRALI4", " at address ", static_cast<const char*>(where), "\r\n"}) {
    out.Write(piece);
  }
  program.state.run.inErrorTrap = true;
  pc.files.Close();
  pc.console.speaker().Silence();
  if (!out.Redirected()) {
    out.Write("\r\nHit any key to return to system");
    out.Pause();
    pc.keyboard().Discard();
    try {
      pc.keyboard().WaitKey();
    } catch (const DosError&) {
      // The terminal is gone: there is nobody to wait for.
    }
    out.Write("\r\n");
  }
  program.EndRun(RunOutcome::Failed(RunEnd::kStandardReport, error));
}

}  // namespace dov
