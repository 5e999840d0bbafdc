// The program driver: the one place that knows every phase. It owns the
// run's tables and implements the steps that the phases see (the step
// boundary and the progress step), the step boundary's trap service, and
// the ways a run ends.
#pragma once

#include <chrono>
#include <string>

#include "app/platform_services.h"
#include "app/program_state.h"
#include "browser/browser_steps.h"
#include "index/directory_capture.h"
#include "platform/dos/dir_listing.h"

namespace dov {

enum class RunEnd {
  kExitKey,         // F10: exit status 0
  kBreak,           // Ctrl-C in the line input: exit status 0
  kErrorTrap,       // an error after the traps were armed
  kStandardReport,  // an error before that, or inside the error trap
};

struct RunOutcome {
  RunEnd how = RunEnd::kExitKey;
  int errorNumber = 0;
  std::string message;   // the message of the error number
  int exitStatus = 0;    // 0 for F10 and Ctrl-C, 1 after an error
  std::string fileName;  // the DOS path of the file the error concerns, if one

  // F10 or Ctrl-C: exit status 0.
  static RunOutcome Left(RunEnd how) {
    RunOutcome outcome;
    outcome.how = how;
    return outcome;
  }
  // The error trap or the standard error report: exit status 1.
  static RunOutcome Failed(RunEnd how, const DosError& error);
};

// Thrown by EndRun and caught only by Program::Run.
struct RunEnded {
  RunOutcome outcome;
};

class Program : public BrowserSteps {
 public:
  // Binds the program's own file and folder names on the drive exactly; no
  // F2 handler may start before the browser waits for a key.
  explicit Program(PlatformServices& pc);

  // The whole run: returns how it ended (the process ends after it).
  RunOutcome Run();

  // Ends the run: no handler starts any more, files are closed, the speaker
  // is silenced, keys are no longer taken and the cursor gets back its shape.
  [[noreturn]] void EndRun(RunOutcome outcome);

  // Shows the screen on the terminal now and then during long work.
  void PresentNowAndThen();

  // Steps of the phases.
  void ProgressStep() override;
  void SetWaitingForKey(bool waiting) override;
  bool EditorDue() const override;

  ProgramState state;
  PlatformServices& pc;
  // How long the run waits for another run on the drive to let the drive's
  // lock go.
  std::chrono::milliseconds driveLockPatience = kDriveLockPatience;

 protected:
  void ServePendingTraps() override;

 private:
  void DrawStartScreen();
  void EditDescriptionKey();

  std::chrono::steady_clock::time_point lastPresent_{};
};

// The line for standard error, once the terminal is given back, that names
// the folders the listing could not read whole (for a report that has some),
// with a line end.
std::string IncompleteListingLine(const ListingReport& report);

// The line for standard error after a run that ended in an error, with a
// line end: "dovralin: error 53: File not found (C:\INDEX.CFG)".
std::string ErrorLine(const RunOutcome& outcome);

}  // namespace dov
