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
#include <new>
#include <string>
#include <vector>

#include "app/configuration.h"
#include "app/progress_bar.h"
#include "app/traps.h"
#include "browser/description_editor.h"
#include "browser/navigation.h"
#include "browser/screen_frame.h"
#include "index/description_file.h"
#include "index/directory_capture.h"
#include "index/listing_parser.h"
#include "index/listing_reader.h"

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

}  // namespace

Program::Program(PlatformServices& pc) : BrowserSteps(pc.traps()), pc(pc) {
  pc.drive.BindExactly(OwnNames());
  // The browser does not wait for a key yet.
  pc.traps().SetF2Allowed(false);
}

void Program::DrawStartScreen() {
  Screen& screen = pc.screen();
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
  pc.console.Present();
}

// The F2 handler. Ctrl-C in its input ends the run at once.
void Program::EditDescriptionKey() {
  if (EditDescription(pc.console, state.view, state.entries, state.listPaint, pc.files, *this) ==
      EditEnd::kBroken)
    EndRun(RunOutcome::Left(RunEnd::kBreak));
}

RunOutcome Program::Run() {
  try {
    try {
      pc.screen().ClearScreen();  // 1
      ServiceTraps();
      ReadConfiguration(pc.files, state.configLines, *this);  // 2
      ServiceTraps();
      state.progress.progressPosition = 1;  // 3
    } catch (const DosError& error) {
      StandardErrorReport(*this, error);
    } catch (const std::bad_alloc&) {
      StandardErrorReport(*this, DosError(err::kOutOfMemory));
    }
    try {
      state.run.errorTrapArmed = true;  // 4
      ServiceTraps();
      pc.console.TrapFunctionKey(TrapKey::kF10, [this] { HandleExitKey(*this); });  // 5
      ServiceTraps();
      pc.console.TrapFunctionKey(TrapKey::kF2, [this] { EditDescriptionKey(); });  // 6
      ServiceTraps();
      DrawStartScreen();  // 7
      ServiceTraps();
      CaptureDirectory(state.configLines.UsersPath(), pc.files, pc.shell, *this,
                       driveLockPatience);  // 8
      ServiceTraps();
      ReadListing(pc.files, state.listing, *this);  // 9
      ServiceTraps();
      ParseListing(state.listing, state.entries, *this);  // 10
      ServiceTraps();
      LoadDescriptions(pc.files, state.descriptions, state.entries, *this);  // 11
      state.descriptions.records.Release();
      ServiceTraps();
      DrawBrowserScreen(pc.console, state.configLines.StatusText(), state.view, state.listPaint,
                        *this);  // 12
      ServiceTraps();
      RunBrowser(pc.console, state.entries, state.view, state.listPaint, *this);  // 13
    } catch (const DosError& error) {
      HandleRunError(*this, error);
    } catch (const std::bad_alloc&) {
      HandleRunError(*this, DosError(err::kOutOfMemory));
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
  DrawProgressStep(pc.screen(), state.progress, *this);
  PresentNowAndThen();
}

bool Program::EditorDue() const {
  const KeyTraps& traps = pc.traps();
  return !state.run.inErrorTrap && traps.state(TrapKey::kF2) == TrapState::kOn &&
         traps.pending(TrapKey::kF2);
}

void Program::ServePendingTraps() {
  pc.keyboard().AtStepBoundary();
  if (state.run.inErrorTrap) return;
  KeyTraps& traps = pc.traps();
  auto ready = [&](TrapKey key) {
    if (traps.state(key) != TrapState::kOn || !traps.pending(key)) return false;
    // The description editor starts only while the browser waits for a key.
    return key != TrapKey::kF2 || state.run.browserWaiting;
  };
  bool f2 = ready(TrapKey::kF2);
  bool f10 = ready(TrapKey::kF10);
  if (!f2 && !f10) return;
  TrapKey key =
      f2 && f10 ? (traps.pressOrder(TrapKey::kF2) < traps.pressOrder(TrapKey::kF10) ? TrapKey::kF2
                                                                                    : TrapKey::kF10)
                : (f2 ? TrapKey::kF2 : TrapKey::kF10);
  pc.keyboard().TrapStarted(key);
  traps.SetState(key, TrapState::kHeld);
  // While a handler runs, the browser is not waiting for a key.
  bool wasWaiting = state.run.browserWaiting;
  SetWaitingForKey(false);
  traps.handler(key)();
  SetWaitingForKey(wasWaiting);
  traps.SetState(key, TrapState::kOn);
}

// The description editor may start only while the browser waits for a key;
// until then a pending F2 leaves the step boundaries on their fast path.
void Program::SetWaitingForKey(bool waiting) {
  state.run.browserWaiting = waiting;
  pc.traps().SetF2Allowed(waiting);
}

void Program::EndRun(RunOutcome outcome) {
  state.run.inErrorTrap = true;
  pc.files.Close();
  pc.files.UnlockDrive();
  pc.console.speaker().Silence();
  pc.keyboard().Stop();
  pc.traps().SetSuspended(true);
  // The cursor is visible again, in the shape it had at the start.
  Screen& screen = pc.screen();
  const CursorState& cursor = screen.cursor();
  screen.MoveCursor(cursor.row, cursor.col, 1, CursorState{}.startLine, CursorState{}.stopLine);
  pc.console.Present();
  throw RunEnded{std::move(outcome)};
}

void Program::PresentNowAndThen() {
  auto now = std::chrono::steady_clock::now();
  if (now - lastPresent_ < std::chrono::milliseconds(30)) return;
  lastPresent_ = now;
  pc.console.Present();
}

std::string IncompleteListingLine(const ListingReport& report) {
  const bool one = report.incompleteFolders == 1;
  return "dovralin: " + std::to_string(report.incompleteFolders) + (one ? " folder" : " folders") +
         " could not be read whole and " + (one ? "is" : "are") + " listed as far as " +
         (one ? "it was" : "they were") + " read; the first is " + report.firstDosPath + " (" +
         report.firstHostPath + "): " + std::strerror(report.firstError) + "\n";
}

std::string ErrorLine(const RunOutcome& outcome) {
  std::string line =
      "dovralin: error " + std::to_string(outcome.errorNumber) + ": " + outcome.message;
  if (!outcome.fileName.empty()) line += " (" + outcome.fileName + ")";
  return line + "\n";
}

}  // namespace dov
