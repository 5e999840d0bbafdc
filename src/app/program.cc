// The program driver: one straight pass through fixed phases, with a step
// boundary between every two steps. A run ends only through EndRun (F10, the
// error trap, the standard error report, or Ctrl-C in the line input), which
// throws RunEnded; Run catches it and returns how the run ended.
//
// Two tables do not live for the whole run: the listing table is spent by
// the listing parser, which cuts the entries out of it in place and frees
// it, and the description records are freed right after their descriptions
// have been merged into the entries. Nothing reads either table afterwards,
// so the run sees no difference; it keeps the memory of a large index to
// the index itself.
#include "app/program.h"

#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "app/configuration.h"
#include "app/progress_bar.h"
#include "browser/description_editor.h"
#include "browser/navigation.h"
#include "browser/screen_frame.h"
#include "index/description_file.h"
#include "index/directory_capture.h"
#include "index/listing_parser.h"
#include "index/listing_reader.h"
#include "platform/machine.h"
#include "platform/pc/escape.h"
#include "platform/pc/text.h"

namespace dov {

namespace {

// The files and folders the program itself names. Each binds only to a host
// name equal to it without regard to case: a user's "s dir.txt" or
// "in dex.dat" (short names SDIR.TXT, INDEX.DAT) is never taken for the
// program's own file.
const std::vector<std::string>& OwnNames() {
  static const std::vector<std::string> names = {"index.cfg", "dummy.bat", "sdir.txt",
                                                 "index.dat", "kestrum",   "users"};
  return names;
}

// The operator's own layout, which may be made of symbolic links to
// anywhere: the configuration, and the folders of the users path. Below the
// users folder, and for every other file, a link is never followed.
const std::vector<std::string>& LinkedPaths() {
  static const std::vector<std::string> paths = {"index.cfg", "kestrum\\users"};
  return paths;
}

}  // namespace

Program::Program(Machine& machine, StandardOutput& out)
    : BrowserSteps(machine.traps),
      machine_(machine),
      out_(out),
      where_(state_.folders, machine.drive.fileSystem()) {
  machine_.drive.BindExactly(OwnNames());
  machine_.drive.AllowLinks(LinkedPaths());
  // The browser does not wait for a key yet.
  machine_.traps.SetF2Allowed(false);
  // The listing's folders, for Enter.
  machine_.shell.ObserveListings(&state_.folders);
  // The listing is held in the listing table's memory while the users
  // folder is walked, written into sdir.txt after the walk, and read back
  // into the same memory.
  machine_.shell.HoldOutput(&state_.listing.written);
}

Program::~Program() {
  machine_.shell.HoldOutput(nullptr);
  machine_.shell.ObserveListings(nullptr);
}

void Program::DrawStartScreen() {
  Screen& screen = machine_.screen;
  screen.MoveCursor(2, 22);
  ServiceTraps();
  screen.SetColors(12, 0);
  ServiceTraps();
  screen.WriteLine("DOVRALIN Ver 1.4  by WOLMEK.");
  ServiceTraps();
  screen.MoveCursor(4, 15);
  ServiceTraps();
  screen.SetColors(10, 0);
  ServiceTraps();
  screen.WriteLine("Een ogenblikje,de gegevens worden gesorteerd!");
  ServiceTraps();
  screen.MoveCursor(5, 18);
  ServiceTraps();
  screen.WriteLine("One moment please,the dates are sorted.");
  ServiceTraps();
  screen.SetColors(9, 0);
  ServiceTraps();
  screen.MoveCursor(8, 5, 0);
  ServiceTraps();
  screen.WriteText(RunOf(70, static_cast<char>(178)));
  ServiceTraps();
  screen.SetColors(7, 0);
  machine_.console.Present();
}

// The F2 handler. Ctrl-C in its input ends the run at once. F2 is the
// next key after Enter too: the status line is back first.
void Program::EditDescriptionKey() {
  where_.KeyRead(machine_.screen);
  if (EditDescription(machine_.console, state_.view, state_.entries, state_.listPaint,
                      machine_.files, *this) == EditEnd::kBroken)
    EndRun(RunOutcome::Left(RunEnd::kBreak));
}

RunOutcome Program::Run() {
  try {
    try {
      machine_.screen.ClearScreen();  // 1
      ServiceTraps();
      ReadConfiguration(machine_.files, state_.configLines, *this);  // 2
      ServiceTraps();
      state_.progress.progressPosition = 1;  // 3
    } catch (const DosError& error) {
      StandardErrorReport(error);
    } catch (const std::bad_alloc&) {
      StandardErrorReport(DosError(err::kOutOfMemory));
    }
    try {
      state_.run.errorTrapArmed = true;  // 4
      ServiceTraps();
      machine_.console.TrapFunctionKey(TrapKey::kF10, [this] { HandleExitKey(); });  // 5
      ServiceTraps();
      machine_.console.TrapFunctionKey(TrapKey::kF2, [this] { EditDescriptionKey(); });  // 6
      ServiceTraps();
      DrawStartScreen();  // 7
      ServiceTraps();
      // The start folder is held from before the batch file, and the users
      // folder from before the listing, until sdir.txt is read and deleted.
      capture_.emplace(machine_.drive, *this, driveLockPatience, *driveLockClock);
      capture_->TakeListingWhenMade(machine_.shell, kListingFileName);
      capture_->LockStartFolder();
      ServiceTraps();
      CaptureDirectory(state_.configLines.UsersPath(), machine_.files, machine_.commands(), *this,
                       &*capture_);  // 8
      ServiceTraps();
      ReadListing(machine_.files, state_.listing, *this);  // 9
      capture_->LetGo();
      ServiceTraps();
      ParseListing(state_.listing, state_.entries, *this);  // 10
      ServiceTraps();
      LoadDescriptions(machine_.files, state_.descriptions, state_.entries, *this);  // 11
      state_.descriptions.records.Release();
      ServiceTraps();
      DrawBrowserScreen(machine_.console, state_.configLines.StatusText(), state_.view,
                        state_.listPaint,
                        *this);  // 12
      ServiceTraps();
      RunBrowser(machine_.console, state_.entries, state_.view, state_.listPaint, state_.find,
                 *this, &where_);  // 13
    } catch (const DosError& error) {
      HandleRunError(error);
    } catch (const std::bad_alloc&) {
      HandleRunError(DosError(err::kOutOfMemory));
    }
  } catch (const RunEnded& ended) {
    return ended.outcome;
  }
  // RunBrowser and the handlers never return.
  return RunOutcome::Failed(RunEnd::kErrorTrap, DosError(err::kIllegalFunctionCall));
}

RunOutcome RunOutcome::Failed(RunEnd how, const DosError& error) {
  RunOutcome outcome;
  outcome.how = how;
  outcome.errorNumber = error.number();
  outcome.message = ErrorMessage(error.number());
  outcome.exitStatus = 1;
  outcome.fileName = error.fileName();
  return outcome;
}

void Program::ProgressStep() {
  DrawProgressStep(machine_.screen, state_.progress, *this);
  PresentNowAndThen();
}

bool Program::EditorDue() const {
  const KeyTraps& traps = machine_.traps;
  return !state_.run.inErrorTrap && traps.state(TrapKey::kF2) == TrapState::kOn &&
         traps.pending(TrapKey::kF2);
}

void Program::ServePendingTraps() {
  machine_.keyboard.AtStepBoundary();
  if (state_.run.inErrorTrap) return;
  KeyTraps& traps = machine_.traps;
  auto ready = [&](TrapKey key) {
    if (traps.state(key) != TrapState::kOn || !traps.pending(key)) return false;
    // The description editor starts only while the browser waits for a key.
    return key != TrapKey::kF2 || state_.run.browserWaiting;
  };
  bool f2 = ready(TrapKey::kF2);
  bool f10 = ready(TrapKey::kF10);
  if (!f2 && !f10) return;
  TrapKey key =
      f2 && f10 ? (traps.pressOrder(TrapKey::kF2) < traps.pressOrder(TrapKey::kF10) ? TrapKey::kF2
                                                                                    : TrapKey::kF10)
                : (f2 ? TrapKey::kF2 : TrapKey::kF10);
  machine_.keyboard.TrapStarted(key);
  traps.SetState(key, TrapState::kHeld);
  // While a handler runs, the browser is not waiting for a key.
  bool wasWaiting = state_.run.browserWaiting;
  SetWaitingForKey(false);
  traps.handler(key)();
  SetWaitingForKey(wasWaiting);
  traps.SetState(key, TrapState::kOn);
}

// The description editor may start only while the browser waits for a key;
// until then a pending F2 leaves the step boundaries on their fast path.
void Program::SetWaitingForKey(bool waiting) {
  state_.run.browserWaiting = waiting;
  machine_.traps.SetF2Allowed(waiting);
}

void Program::EndRun(RunOutcome outcome) {
  state_.run.inErrorTrap = true;
  machine_.files.Close();
  // A listing the run made and has not read yet goes, and so do the locks.
  if (capture_) {
    capture_->LetGo(outcome.fileName);
    outcome.listedStartFolder = capture_->listedStartFolder();
  }
  machine_.console.speaker().Silence();
  machine_.keyboard.Stop();
  machine_.traps.SetSuspended(true);
  // The cursor is visible again, in the shape it had at the start.
  Screen& screen = machine_.screen;
  const CursorState& cursor = screen.cursor();
  screen.MoveCursor(cursor.row, cursor.col, 1, CursorState{}.startLine, CursorState{}.stopLine);
  machine_.console.Present();
  outcome.listing = machine_.shell.listingReport();
  throw RunEnded{std::move(outcome)};
}

// The clock's tick (a few milliseconds) is fine enough for frames 30 ms
// apart, and the coarse clock costs a third of the precise one: the progress
// steps of a large index read it hundreds of thousands of times.
static std::chrono::steady_clock::time_point CoarseNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return std::chrono::steady_clock::time_point(std::chrono::seconds(ts.tv_sec) +
                                               std::chrono::nanoseconds(ts.tv_nsec));
}

void Program::PresentNowAndThen() {
  auto now = CoarseNow();
  if (now - lastPresent_ < std::chrono::milliseconds(30)) return;
  lastPresent_ = now;
  machine_.console.Present();
}

std::string IncompleteListingLine(const ListingReport& report) {
  const bool one = report.incompleteFolders == 1;
  return "dovralin: " + std::to_string(report.incompleteFolders) + (one ? " folder" : " folders") +
         " could not be read whole and " + (one ? "is" : "are") + " listed as far as " +
         (one ? "it was" : "they were") + " read; the first is " +
         EscapedDosText(report.firstDosPath) + " (" + EscapedHostName(report.firstHostPath) +
         "): " + std::strerror(report.firstError) + "\n";
}

std::string TooDeepListingLine(const ListingReport& report) {
  const bool one = report.tooDeepFolders == 1;
  return "dovralin: " + std::to_string(report.tooDeepFolders) +
         (one ? " folder is" : " folders are") + " too deep for the listing (" +
         (one ? "its header line" : "their header lines") + " would pass " +
         std::to_string(kMaxText) + " characters) and " + (one ? "is" : "are") +
         " left out with everything below " + (one ? "it" : "them") + "; the first is " +
         EscapedHostName(report.firstTooDeepHostPath) + "\n";
}

std::string StartFolderListedLine(std::string_view usersPath) {
  std::string users = "C:\\" + std::string(usersPath);
  for (char& c : users)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return "dovralin: there is no users folder " + users +
         ", so the start folder C:\\ was indexed and its descriptions are C:\\INDEX.DAT\n";
}

std::string ErrorLine(const RunOutcome& outcome) {
  std::string line =
      "dovralin: error " + std::to_string(outcome.errorNumber) + ": " + outcome.message;
  if (!outcome.fileName.empty()) line += " (" + EscapedDosText(outcome.fileName) + ")";
  return line + "\n";
}

}  // namespace dov
