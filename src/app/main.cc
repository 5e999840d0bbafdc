// dovralin: start it in the folder that stands for drive C (with
// kestrum/users below it). It takes no arguments.
//
// Exit status: 0 when the run ends with F10 or with Ctrl-C in the line
// input; 1 when it ends through the error trap or the standard error report,
// after the line " Error no. N  message" on standard error; 2 when there is
// no terminal to run in. Ctrl-C leaves the screen in the same moment as it
// writes "*Break*", so once the terminal is restored one line on standard
// error says that the description input was broken off.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/program.h"
#include "app/standard_output.h"
#include "platform/dos/command_shell.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/drive.h"
#include "platform/host/terminal.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/speaker.h"

namespace {
constexpr const char* kBreakMessage =
    "dovralin: the description input was broken off with Ctrl-C; nothing was stored";
}

int main(int argc, char** /*argv*/) {
  using namespace dov;
  if (argc > 1) {
    std::fprintf(stderr, "usage: dovralin (no arguments; start it in the folder of drive C)\n");
    return 2;
  }
  std::setlocale(LC_ALL, "");
  // A file size limit is a full disk (error 61), not the end of the process.
  std::signal(SIGXFSZ, SIG_IGN);

  std::string whyNot;
  std::unique_ptr<Terminal> terminal = Terminal::Open(&whyNot);
  if (!terminal) {
    std::fprintf(stderr, "dovralin: %s\n", whyNot.c_str());
    return 2;
  }

  Screen screen;
  KeyTraps traps;
  Keyboard keyboard(traps);
  std::unique_ptr<Speaker> speaker = MakeSoundDeviceSpeaker();
  Console console(screen, keyboard, *speaker, traps, terminal.get());
  Drive drive(std::filesystem::current_path());
  DosFiles files(drive);
  DosShell shell(drive, screen, traps);
  ProcessStandardOutput out(console);
  PlatformServices services{console, drive, files, shell, out};
  Program program(services);

  terminal->SetOnRefused([&keyboard] { keyboard.Refuse(); });
  terminal->Start(keyboard);
  RunOutcome outcome = program.Run();
  terminal->Restore();

  if (outcome.how == RunEnd::kErrorTrap || outcome.how == RunEnd::kStandardReport) {
    std::fprintf(stderr, " Error no. %d  %s\n", outcome.errorNumber, outcome.message.c_str());
  } else if (outcome.how == RunEnd::kBreak) {
    std::fprintf(stderr, "%s\n", kBreakMessage);
  }
  return outcome.exitStatus;
}
