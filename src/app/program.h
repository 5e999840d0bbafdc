// The program driver: the one place that knows every phase. It owns the
// run's tables and resources, serves the step boundaries, and ends the run.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/program_state.h"
#include "app/standard_output.h"
#include "browser/browser_steps.h"
#include "browser/where_row.h"
#include "index/directory_capture.h"
#include "platform/dos/listing_report.h"

namespace dov {

class Machine;

enum class RunEnd {
  kExitKey,         // F10: exit status 0
  kBreak,           // Ctrl-C in the line input: exit status 0
  kErrorTrap,       // an error after the traps were armed
  kStandardReport,  // an error before that, or inside the error trap
};

struct RunOutcome {
  RunEnd how = RunEnd::kExitKey;
  int errorNumber = 0;
  std::string message;    // the message of the error number
  int exitStatus = 0;     // 0 for F10 and Ctrl-C, 1 after an error
  std::string fileName;   // the DOS path of the file the error concerns, if one
  ListingReport listing;  // the folders the listing could not read whole
  // The users folder could not be made current: the start folder was
  // indexed, and its index.dat used.
  bool listedStartFolder = false;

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

// Where the standard error report's failing step lies, shown as "SSSS:OOOO".
inline constexpr std::uint32_t kReportConfiguration = 0x10000002;  // RunProgram, step 2
inline constexpr std::uint32_t kReportErrorTrap = 0x10140006;      // the error trap

class Program : public BrowserSteps {
 public:
  // Binds the program's own file and folder names on the drive exactly; no
  // F2 handler may start before the browser waits for a key.
  Program(Machine& machine, StandardOutput& out);
  ~Program() override;

  // The whole run: returns how it ended (the process ends after it).
  RunOutcome Run();

  // Ends the run: no handler starts any more, files are closed, a listing
  // the run made and still holds is deleted (but for an error about it) and
  // the locks let go, the speaker is silenced, keys are no longer taken and
  // the cursor gets back its shape.
  [[noreturn]] void EndRun(RunOutcome outcome);

  // The handlers that end a run (traps.cc): F10, the error trap, and the
  // standard error report for an error while no trap is armed.
  [[noreturn]] void HandleExitKey();
  [[noreturn]] void HandleRunError(const DosError& error);
  [[noreturn]] void StandardErrorReport(const DosError& error,
                                        std::uint32_t location = kReportConfiguration);

  // Steps of the phases.
  void ProgressStep() override;
  void SetWaitingForKey(bool waiting) override;
  bool EditorDue() const override;

  // The run's tables, to look at once it has ended.
  const ProgramState& state() const { return state_; }
  // How long the run waits for another run on the drive to let the drive's
  // lock go, on which clock.
  std::chrono::milliseconds driveLockPatience = kDriveLockPatience;
  WaitClock* driveLockClock = &SteadyWaitClock();

 protected:
  void ServePendingTraps() override;

 private:
  void DrawStartScreen();
  void EditDescriptionKey();
  // Shows the screen on the terminal now and then during long work.
  void PresentNowAndThen();

  Machine& machine_;
  StandardOutput& out_;
  ProgramState state_;
  WhereRow where_;  // Enter's row 25
  std::chrono::steady_clock::time_point lastPresent_{};
  // The locks and the listing of the directory capture, from before the
  // batch file to the end of the run.
  std::optional<CaptureHold> capture_;
};

// The line for standard error, once the terminal is given back, that names
// the folders the listing could not read whole (for a report that has some),
// with a line end.
std::string IncompleteListingLine(const ListingReport& report);

// The line for standard error, once the terminal is given back, after a run
// whose users folder could not be made current (so the start folder was
// indexed), with a line end.
std::string StartFolderListedLine(std::string_view usersPath);

// The line for standard error, once the terminal is given back, that says
// how many folders the listing left out as too deep and names the first
// (for a report that has some), with a line end.
std::string TooDeepListingLine(const ListingReport& report);

// The line for standard error after a run that ended in an error, with a
// line end: "dovralin: error 53: File not found (C:\INDEX.CFG)".
std::string ErrorLine(const RunOutcome& outcome);

}  // namespace dov
