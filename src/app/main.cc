// dovralin: start it in the folder that stands for drive C (with
// kestrum/users below it). It takes no arguments.
//
// Exit status: 0 when the run ends with F10 or with Ctrl-C in the line
// input; 1 when it ends through the error trap or the standard error report,
// after the line " Error no. N  message" on standard error; 2 when the
// program cannot start (the start folder cannot be opened as drive C, there
// is no terminal to run in or it cannot be started, too few file
// descriptors, no memory), after one line on standard error that says why.
//
// Start-up order: drive C is opened first, then the terminal, then the
// sound device (opened, or found missing, once, so that no tune of the run
// ever starts the sound library, the error trap's least of all); only then
// does the run begin. SIGPIPE is ignored: a standard output whose reader has
// gone is a failed write, which ends the standard error report early, and
// never a signal that would leave the terminal in raw mode.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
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

namespace {

int CannotStart(const std::string& why) {
  std::fprintf(stderr, "dovralin: %s\n", why.c_str());
  return 2;
}

int Run() {
  using namespace dov;
  // Drive C is the start folder, opened once.
  RealFileSystem fileSystem(".");
  if (const int e = fileSystem.rootError())
    return CannotStart(std::string("cannot open the start folder as drive C: ") + std::strerror(e));

  std::string whyNot;
  std::unique_ptr<Terminal> terminal = Terminal::Open(&whyNot);
  if (!terminal) return CannotStart(whyNot);

  Screen screen;
  KeyTraps traps;
  Keyboard keyboard(traps);
  terminal->SetOnRefused([&keyboard] { keyboard.Refuse(); });
  try {
    terminal->Start(keyboard);
  } catch (const std::exception& e) {
    return CannotStart(e.what());
  }

  std::unique_ptr<Speaker> speaker = MakeSoundDeviceSpeaker();
  Console console(screen, keyboard, *speaker, traps, terminal.get());
  Drive drive(fileSystem);
  DosFiles files(drive);
  DosShell shell(drive, screen, traps);
  ProcessStandardOutput out(console);
  PlatformServices services{console, drive, files, shell, out};
  Program program(services);

  RunOutcome outcome = program.Run();
  terminal->Restore();

  if (outcome.how == RunEnd::kErrorTrap || outcome.how == RunEnd::kStandardReport) {
    std::fprintf(stderr, " Error no. %d  %s\n", outcome.errorNumber, outcome.message.c_str());
  }
  return outcome.exitStatus;
}

}  // namespace

int main(int argc, char** /*argv*/) {
  if (argc > 1) {
    std::fprintf(stderr, "usage: dovralin (no arguments; start it in the folder of drive C)\n");
    return 2;
  }
  std::setlocale(LC_ALL, "");
  // A file size limit is a full disk (error 61), not the end of the process.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return Run();
  } catch (const std::bad_alloc&) {
    return CannotStart("not enough memory to start");
  } catch (const std::exception& e) {
    return CannotStart(e.what());
  }
}
