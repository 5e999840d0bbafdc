// The program: its state, the PC it runs on, the step boundary and the ways
// a run ends.
#pragma once

#include <chrono>
#include <string>

#include "app/platform_services.h"
#include "app/program_state.h"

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
  std::string message;     // the message of the error number
  int exitStatus = 0;      // 0 for F10 and Ctrl-C, 1 after an error
  std::string fileName{};  // the DOS path of the file the error concerns, if one
};

// Thrown by EndRun and caught only by Program::Run.
struct RunEnded {
  RunOutcome outcome;
};

class Program {
 public:
  explicit Program(PlatformServices& pc) : pc(pc) {}

  // The whole run: returns how it ended (the process ends after it).
  RunOutcome Run();

  // The step boundary. With nothing pending this is one flag test.
  void ServiceTraps() {
    if (pc.traps().attention()) ServiceTrapsSlow();
  }

  // Ends the run: no handler starts any more, files are closed, the speaker
  // is silenced, keys are no longer taken and the cursor gets back its shape.
  [[noreturn]] void EndRun(RunOutcome outcome);

  // Shows the screen on the terminal now and then during long work.
  void PresentNowAndThen();

  ProgramState state;
  PlatformServices& pc;

 private:
  std::chrono::steady_clock::time_point lastPresent_{};
  void ServiceTrapsSlow();
};

// The message of an error number in the standard error report.
const char* ErrorMessage(int errorNumber);

}  // namespace dov
