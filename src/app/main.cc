// dovralin: start it in the folder that stands for drive C (with
// kestrum/users below it). Without arguments it runs the browser.
// "--export" (or "--export --json"), "--check" and "--compact" work on the
// index without the browser and without a terminal (app/outside_browser.h):
// results on standard output, problems on standard error, exit status 0 when
// done and 1 after an error or a finding. "--help" (or "-h") prints the usage
// and "--version" the line "dovralin 1.4", both on standard output with exit
// status 0; any other argument is named on standard error with exit status
// 2. None of these three touches the drive or the terminal.
//
// Exit status: 0 when the run ends with F10 or with Ctrl-C in the line
// input; 1 when it ends through the error trap or the standard error report;
// 2 when the program cannot start (the start folder cannot be opened as
// drive C, there is no terminal to run in or it cannot be started, too few
// file descriptors, no memory) or for a bad argument, after one line on
// standard error that says why.
//
// After an error, once the terminal is given back, one line goes to
// standard error: "dovralin: error 53: File not found", followed, when the
// error concerns one file, by that file's full DOS path in parentheses:
// "dovralin: error 53: File not found (C:\INDEX.CFG)". The DOS path says
// where the file is on drive C, and so below the start folder. Ctrl-C in
// the description input leaves the screen in the same moment as it writes
// "*Break*", so once the terminal is restored one line on standard error
// says that the description input was broken off.
//
// Start-up order: drive C is opened first, then the terminal, then the
// sound device (opened, or found missing, once, so that no tune of the run
// ever starts the sound library, the error trap's least of all); only then
// does the run begin. SIGPIPE is ignored: a standard output whose reader has
// gone is a failed write, which ends the standard error report early, and
// never a signal that would leave the terminal in raw mode. SIGINT, SIGTERM,
// SIGHUP and SIGQUIT are caught before the terminal's own handlers are set
// (platform/host/signal_removal.h), in a run and in the modes: one of them
// that ends the process while it holds the listing it made removes
// sdir.txt, once the terminal is given back, and the process then ends by
// the signal.
//
// When the listing could not read some folders whole (they are listed as
// far as they could be read), one more line goes to standard error once the
// terminal is given back, however the run ended (IncompleteListingLine):
// "dovralin: 2 folders could not be read whole and are listed as far as
// they were read; the first is C:\KESTRUM\USERS\ANNA (kestrum/users/anna):
// Permission denied". The run's outcome carries the count and the first
// folder.
//
// When the users folder could not be made current, so that the start
// folder was indexed, one line on standard error says so once the terminal
// is given back, however the run ended, with no change to the exit status
// (StartFolderListedLine): "dovralin: there is no users folder
// C:\KESTRUM\USERS, so the start folder C:\ was indexed and its descriptions
// are C:\INDEX.DAT". It holds no host name, only the fixed users path.
//
// Likewise for the folders left out as too deep, whose header line would
// pass the longest text (TooDeepListingLine): "dovralin: 1 folder is too
// deep for the listing (its header line would pass 32767 characters) and is
// left out with everything below it; the first is kestrum/users/a/b/...".
// It does not change the exit status either.
//
// Every name in these lines is escaped (platform/pc/escape.h): a host name
// that holds control bytes, bytes that are not UTF-8 or bidirectional
// controls gives them as \xHH and \uHHHH, so that no name a share user
// chose acts on the operator's terminal.
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "app/arguments.h"
#include "app/outside_browser.h"
#include "app/program.h"
#include "app/standard_output.h"
#include "platform/host/real_file_system.h"
#include "platform/host/signal_removal.h"
#include "platform/host/terminal.h"
#include "platform/machine.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/speaker.h"

namespace {

constexpr const char* kBreakMessage =
    "dovralin: the description input was broken off with Ctrl-C; nothing was stored";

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

  KeyTraps traps;
  Keyboard keyboard(traps);
  terminal->SetOnRefused([&keyboard] { keyboard.Refuse(); });
  // Before the terminal's handlers, which hand the signal on to it.
  ArmSignalRemoval();
  try {
    terminal->Start(keyboard);
  } catch (const std::exception& e) {
    return CannotStart(e.what());
  }

  std::unique_ptr<Speaker> speaker = MakeSoundDeviceSpeaker();
  Machine machine({traps, keyboard, *speaker, fileSystem, terminal.get()});
  machine.shell.SetListingThreads(ListingThreads(std::getenv("DOVRALIN_THREADS")));
  ProcessStandardOutput out(machine.console);
  Program program(machine, out);

  RunOutcome outcome = program.Run();
  terminal->Restore();

  if (outcome.listing.incompleteFolders > 0)
    std::fputs(IncompleteListingLine(outcome.listing).c_str(), stderr);
  if (outcome.listedStartFolder)
    std::fputs(StartFolderListedLine(program.state().configLines.UsersPath()).c_str(), stderr);
  if (outcome.listing.tooDeepFolders > 0)
    std::fputs(TooDeepListingLine(outcome.listing).c_str(), stderr);

  if (outcome.how == RunEnd::kErrorTrap || outcome.how == RunEnd::kStandardReport) {
    std::fputs(ErrorLine(outcome).c_str(), stderr);
  } else if (outcome.how == RunEnd::kBreak) {
    std::fprintf(stderr, "%s\n", kBreakMessage);
  }
  return outcome.exitStatus;
}

// The modes outside the browser: results on standard output, problems on
// standard error, no terminal. A standard output that cannot be written is
// error line and status 1 (a reader that has gone ends the process with
// SIGPIPE, as it ends any filter).
int RunMode(dov::OutsideMode mode) {
  using namespace dov;
  RealFileSystem fileSystem(".");
  if (const int e = fileSystem.rootError())
    return CannotStart(std::string("cannot open the start folder as drive C: ") + std::strerror(e));
  class StdioOutput : public ModeOutput {
   public:
    void Out(std::string_view bytes) override {
      if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) failed = errno;
    }
    void Err(std::string_view line) override { std::fwrite(line.data(), 1, line.size(), stderr); }
    int failed = 0;
  } output;
  ArmSignalRemoval();
  int status =
      RunOutsideBrowser(mode, fileSystem, output, ListingThreads(std::getenv("DOVRALIN_THREADS")));
  if (std::fflush(stdout) != 0 && output.failed == 0) output.failed = errno;
  if (output.failed != 0) {
    std::fprintf(stderr, "dovralin: cannot write the standard output: %s\n",
                 std::strerror(output.failed));
    status = 1;
  }
  return status;
}

}  // namespace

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
    case ArgumentsAction::kMode:
      std::signal(SIGXFSZ, SIG_IGN);
      try {
        return RunMode(arguments.mode);
      } catch (const std::exception& e) {
        return CannotStart(e.what());
      }
    case ArgumentsAction::kRun:
      break;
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
