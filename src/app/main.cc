// dovralin: start it in the folder that stands for drive C (with
// kestrum/users below it). It takes no arguments.
//
// Exit status: 0 when the run ends with F10 or with Ctrl-C in the line
// input; 1 when it ends through the error trap or the standard error report,
// after the line " Error no. N  message" on standard error; 2 when the
// start folder cannot be opened as drive C (it was removed, say) or there is
// no terminal to run in, after one line on standard error.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/program.h"
#include "app/standard_output.h"
#include "platform/dos/command_shell.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/drive.h"
#include "platform/host/real_file_system.h"
#include "platform/host/terminal.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/speaker.h"

int main(int argc, char** /*argv*/) {
  using namespace dov;
  if (argc > 1) {
    std::fprintf(stderr, "usage: dovralin (no arguments; start it in the folder of drive C)\n");
    return 2;
  }
  std::setlocale(LC_ALL, "");
  // A file size limit is a full disk (error 61), not the end of the process.
  std::signal(SIGXFSZ, SIG_IGN);

  // Drive C is the start folder, opened once.
  RealFileSystem fileSystem(".");
  if (const int e = fileSystem.rootError()) {
    std::fprintf(stderr, "dovralin: cannot open the start folder as drive C: %s\n",
                 std::strerror(e));
    return 2;
  }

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
  Drive drive(fileSystem);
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
  }
  return outcome.exitStatus;
}
