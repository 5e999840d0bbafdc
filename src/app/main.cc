// dovralin: start it in the folder that stands for drive C (with
// kestrum/users below it). Without arguments it runs; "--help" (or "-h")
// prints the usage and "--version" the line "dovralin 1.4", both on standard
// output with exit status 0; any other argument is named on standard error
// with exit status 2. None of these touches the drive or the terminal.
//
// Exit status: 0 when the run ends with F10 or with Ctrl-C in the line
// input; 1 when it ends through the error trap or the standard error report;
// 2 when the start folder cannot be opened as drive C (it was removed, say),
// when there is no terminal to run in, or for a bad argument.
//
// After an error, once the terminal is given back, one line goes to
// standard error: "dovralin: error 53: File not found", followed, when the
// error concerns one file, by that file's full DOS path in parentheses:
// "dovralin: error 53: File not found (C:\INDEX.CFG)". The DOS path says
// where the file is on drive C, and so below the start folder.
//
// When the listing could not read some folders whole (they are listed as
// far as they could be read), one more line goes to standard error once the
// terminal is given back, however the run ended (IncompleteListingLine):
// "dovralin: 2 folders could not be read whole and are listed as far as
// they were read; the first is C:\KESTRUM\USERS\ANNA (kestrum/users/anna):
// Permission denied". The interpreter keeps the count and the first folder
// of its listings; this is where they are read.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/arguments.h"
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

int main(int argc, char** argv) {
  using namespace dov;
  const Arguments arguments = ReadArguments(argc, argv);
  switch (arguments.action) {
    case ArgumentsAction::kHelp:
      std::fputs(HelpText(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case ArgumentsAction::kVersion:
      std::fputs(VersionText(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case ArgumentsAction::kRefuse:
      std::fputs(RefusalText(arguments.refused).c_str(), stderr);
      return 2;
    case ArgumentsAction::kRun:
      break;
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

  if (const ListingReport& report = shell.listingReport(); report.incompleteFolders > 0)
    std::fputs(IncompleteListingLine(report).c_str(), stderr);

  if (outcome.how == RunEnd::kErrorTrap || outcome.how == RunEnd::kStandardReport) {
    std::string line =
        "dovralin: error " + std::to_string(outcome.errorNumber) + ": " + outcome.message;
    if (!outcome.fileName.empty()) line += " (" + outcome.fileName + ")";
    line += "\n";
    std::fputs(line.c_str(), stderr);
  }
  return outcome.exitStatus;
}
