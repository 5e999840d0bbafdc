// The built program in a terminal emulator: what the terminal shows must be
// what the in-process PC holds after the same keys on the same drive, cell
// by cell (glyph, colours) with the cursor; the ways out must give the
// terminal back as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "e2e/e2e_drive.h"
#include "e2e/model_run.h"
#include "e2e/pty_terminal.h"
#include "e2e/screen_compare.h"

namespace dov::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kIndexDat = "kestrum/users/index.dat";

struct Size {
  int rows, cols;
};

std::string Name(const Size& s) { return std::to_string(s.cols) + "x" + std::to_string(s.rows); }
void PrintTo(const Size& s, std::ostream* os) { *os << Name(s); }

// The program started in a copy of a drive, in a terminal of the given size.
class RealRun {
 public:
  // argv: the program by default; a wrapper that starts it is allowed.
  RealRun(const fs::path& drive, Size size = {25, 80}, std::vector<std::string> argv = {},
          std::vector<std::string> env = {})
      : term_(Options(size, std::move(env))) {
    if (!drive.empty()) CopyDrive(drive, dir_.path());
    indexBefore_ = IndexDat();
    if (argv.empty()) argv = {ProgramBinary().string()};
    term_.Start(argv);
  }

  PtyTerminal& term() { return term_; }
  const fs::path& root() const { return dir_.path(); }
  std::string IndexDat() const { return ReadBytes(dir_.path() / kIndexDat); }
  const std::string& indexBefore() const { return indexBefore_; }

  // Each key, then the screen settles.
  void Press(const std::vector<Key>& keys) {
    for (const Key& k : keys) {
      term_.Send(k.bytes);
      term_.Settle();
    }
  }
  void Press(const Key& k) { Press(std::vector<Key>{k}); }
  // F2, then wait until the line input shows its cursor.
  ::testing::AssertionResult OpenEditor() {
    term_.Send(F2().bytes);
    if (term_.WaitUntil([](const PtyTerminal& t) { return t.cursor().visible; }, 30s))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "F2 opened no input\n" << term_.ScreenDump();
  }

 private:
  PtyTerminal::Options Options(Size size, std::vector<std::string> env) {
    PtyTerminal::Options o;
    o.extraEnv = std::move(env);
    o.rows = size.rows;
    o.cols = size.cols;
    o.cwd = dir_.path();
    return o;
  }
  ScratchDir dir_;
  PtyTerminal term_;
  std::string indexBefore_;
};

// The terminal comes to show the model and still shows it once the output
// has stopped.
::testing::AssertionResult Shows(PtyTerminal& term, const Screen& model,
                                 std::chrono::milliseconds timeout = 30s,
                                 const CompareOptions& options = {}) {
  std::string diff;
  term.WaitUntil(
      [&](const PtyTerminal& t) {
        diff = CompareScreens(t, model, options);
        return diff.empty();
      },
      timeout);
  term.Settle();
  diff = CompareScreens(term, model, options);
  if (diff.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the terminal differs from the model:\n"
                                       << diff << term.ScreenDump();
}

// The terminal after the program has gone: the screen the shell had, the
// cursor visible below the prompt, the tty modes as they were.
void ExpectTerminalGivenBack(PtyTerminal& term) {
  EXPECT_FALSE(term.altScreen()) << "the alternate screen was not left";
  EXPECT_TRUE(term.everAltScreen());
  EXPECT_EQ(term.RowUtf8(1).substr(0, 10), "$ dovralin") << term.ScreenDump();
  for (int row = 2; row <= term.rows(); ++row) {
    EXPECT_EQ(term.RowText(row), std::u32string(term.cols(), U' ')) << "row " << row << "\n"
                                                                    << term.ScreenDump();
  }
  TermCursor c = term.cursor();
  EXPECT_TRUE(c.visible) << "the cursor was left hidden";
  EXPECT_EQ(c.row, 2);
  EXPECT_EQ(c.col, 1);
  EXPECT_TRUE(term.cursorShape() == 0 || term.cursorShape() == VTERM_PROP_CURSORSHAPE_BLOCK)
      << "cursor shape " << term.cursorShape();
  EXPECT_EQ(term.modesNow(), term.modesBefore()) << "tty modes now: " << Describe(term.modesNow())
                                                 << "\nbefore: " << Describe(term.modesBefore());
  EXPECT_TRUE(term.modesNow().lflag & ICANON);
  EXPECT_TRUE(term.modesNow().lflag & ECHO);
}

class TinyDrive : public ::testing::Test {
 protected:
  void SetUp() override { MakeTinyDrive(drive_.path()); }
  const fs::path& drive() const { return drive_.path(); }
  ScratchDir drive_;
};

TEST_F(TinyDrive, StartScreenMatchesTheModelWhileTheTunePlays) {
  Screen model = StartScreenModel(drive());
  RealRun real(drive());
  std::string diff;
  bool seen = real.term().WaitUntil(
      [&](const PtyTerminal& t) {
        diff = CompareScreens(t, model);
        return diff.empty();
      },
      30s);
  EXPECT_TRUE(seen) << diff << real.term().ScreenDump();
  real.Press(F10());
  ASSERT_TRUE(real.term().WaitExit());
}

class Navigation : public TinyDrive, public ::testing::WithParamInterface<Size> {};

TEST_P(Navigation, EveryScreenMatchesTheModel) {
  RealRun real(drive(), GetParam());
  struct Step {
    const char* what;
    std::vector<Key> keys;
  };
  const std::vector<Step> steps = {
      {"the browser screen", {}}, {"Down x18", Repeat(Down(), 18)},
      {"PgDn", {PgDn()}},         {"PgUp", {PgUp()}},
      {"Up x3", Repeat(Up(), 3)}, {"PgDn x3 (past the end)", Repeat(PgDn(), 3)},
  };
  std::vector<Key> script;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    real.Press(step.keys);
    script.insert(script.end(), step.keys.begin(), step.keys.end());
    ModelRun model(drive(), script);
    ASSERT_FALSE(model.ended);
    EXPECT_TRUE(Shows(real.term(), model.pc.screen));
  }
  real.Press(F10());
  ASSERT_TRUE(real.term().WaitExit());
  EXPECT_EQ(real.term().exitStatus(), 0);
  ExpectTerminalGivenBack(real.term());
}

INSTANTIATE_TEST_SUITE_P(Sizes, Navigation, ::testing::Values(Size{25, 80}, Size{30, 100}),
                         [](const auto& info) { return Name(info.param); });

TEST_F(TinyDrive, DescriptionIsShownWhileTypedAndStoredAsOneRecord) {
  RealRun real(drive());
  const std::vector<Key> before = {Down(), Down()};
  // Non-ASCII characters typed in UTF-8 enter as their code page 437 codes.
  const std::vector<Key> typed = Typed(
      "Gr\xc3\xb6\xc3\x9f"
      "e \xc3\xb7 2, caf\xc3\xa9 notes");
  // Keys typed ahead would be read after a trapped F2: press them once the
  // browser waits, as the in-process keyboard does.
  ASSERT_TRUE(Shows(real.term(), ModelRun(drive(), {}).pc.screen));
  real.Press(before);
  ASSERT_TRUE(real.OpenEditor());
  for (const Key& k : typed) real.term().Send(k.bytes);
  {
    SCOPED_TRACE("while typing");
    ModelRun model(drive(), Concat({before, {F2()}, typed}));
    ASSERT_FALSE(model.ended);
    EXPECT_TRUE(Shows(real.term(), model.pc.screen));
    EXPECT_TRUE(real.term().cursor().visible);
    EXPECT_EQ(real.term().cursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK)
        << "scan lines 1 to 7 show a block cursor";
    EXPECT_EQ(real.IndexDat(), real.indexBefore());
  }
  real.Press(Enter());
  {
    SCOPED_TRACE("after Enter");
    ModelRun model(drive(), Concat({before, {F2()}, typed, {Enter()}}));
    ASSERT_FALSE(model.ended);
    EXPECT_TRUE(Shows(real.term(), model.pc.screen));
    std::string now = real.IndexDat();
    ASSERT_EQ(now.size(), real.indexBefore().size() + 70);
    EXPECT_EQ(now.substr(0, real.indexBefore().size()), real.indexBefore());
    EXPECT_EQ(now, model.IndexDat());
    EXPECT_EQ(now.substr(now.size() - 2), "\r\n");
  }
  real.Press(Down());
  {
    SCOPED_TRACE("the next repaint");
    ModelRun model(drive(), Concat({before, {F2()}, typed, {Enter(), Down()}}));
    EXPECT_TRUE(Shows(real.term(), model.pc.screen));
  }
  std::string stored = real.IndexDat();
  real.Press(F10());
  ASSERT_TRUE(real.term().WaitExit());
  EXPECT_EQ(real.term().exitStatus(), 0);
  EXPECT_EQ(real.IndexDat(), stored);
  ExpectTerminalGivenBack(real.term());
}

// The entry's number among the browser's entries: the first whose text
// begins so.
std::int64_t EntryNumber(const fs::path& drive, std::string_view begins) {
  ModelRun model(drive, {});
  const EntryTable& entries = model.pc.program.state().entries;
  for (std::int64_t k = 1; k < entries.entryCount; ++k)
    if (entries.entryText.at(k).starts_with(begins)) return k;
  ADD_FAILURE() << "no entry " << begins;
  return 4;  // where the bar starts
}

// Enter shows on row 25 where the entry under the bar lives, in the status
// line's colours, until the next key, which then does what it does; the
// screen is the model's at every step.
TEST_F(TinyDrive, EnterShowsWhereTheEntryLivesUntilTheNextKey) {
  RealRun real(drive());
  ASSERT_TRUE(Shows(real.term(), ModelRun(drive(), {}).pc.screen));
  const std::string status = real.term().RowUtf8(25);
  const int report = static_cast<int>(EntryNumber(drive(), "REPORT~1 DOC"));
  const int cafe = static_cast<int>(EntryNumber(drive(), "CAF"));
  struct Step {
    const char* what;
    std::vector<Key> keys;
    std::string row25;  // how it begins; "" for the status line
  };
  const std::vector<Step> steps = {
      {"Enter on a <DIR> line", {Enter()}, "kestrum/users/bram "},
      {"Down gives the status line back", {Down()}, ""},
      {"Enter on a long name", Concat({Repeat(Down(), report - 5), {Enter()}}),
       "kestrum/users/anna/Report 2026.docx "},
      {"Enter on the start folder's line", Concat({Repeat(Up(), report), {Enter()}}),
       "kestrum/users "},
      {"Enter on a name that is not ASCII", Concat({Repeat(Down(), cafe - 1), {Enter()}}),
       "kestrum/users/chris/caf\xc3\xa9.txt "},
      {"Up", {Up()}, ""},
  };
  std::vector<Key> script;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    for (const Key& k : step.keys) real.term().Send(k.bytes);
    script.insert(script.end(), step.keys.begin(), step.keys.end());
    ModelRun model(drive(), script);
    ASSERT_FALSE(model.ended);
    EXPECT_TRUE(Shows(real.term(), model.pc.screen));
    const std::string row25 = real.term().RowUtf8(25);
    if (step.row25.empty()) {
      EXPECT_EQ(row25, status);
    } else {
      EXPECT_EQ(row25.substr(0, step.row25.size()), step.row25);
      EXPECT_EQ(real.term().Cell(25, 80).bg, 4) << "red to the end of the row";
    }
  }
  // After Enter, F2 opens the description input with the status line back.
  real.term().Send(Enter().bytes);
  EXPECT_TRUE(real.term().WaitUntil([&](const PtyTerminal& t) { return t.RowUtf8(25) != status; }));
  ASSERT_TRUE(real.OpenEditor());
  script.push_back(Enter());
  script.push_back(F2());
  {
    ModelRun model(drive(), script);
    EXPECT_TRUE(Shows(real.term(), model.pc.screen));
    EXPECT_EQ(real.term().RowUtf8(25), status);
  }
  real.term().Send(key::kEnter);
  real.Press(F10());
  ASSERT_TRUE(real.term().WaitExit());
  EXPECT_EQ(real.term().exitStatus(), 0);
  ExpectTerminalGivenBack(real.term());
}

// A path longer than row 25 keeps its end, after "...".
TEST_F(TinyDrive, EnterShowsTheEndOfAPathLongerThanTheRow) {
  const std::string folder =
      "kestrum/users/dora/" + std::string(40, 'x') + "/" + std::string(30, 'y') + " folder";
  fs::create_directories(drive() / folder);
  { std::ofstream(drive() / folder / "the end.txt") << "x"; }
  const std::string path = folder + "/the end.txt";
  ASSERT_GT(path.size(), 80u);
  RealRun real(drive());
  ASSERT_TRUE(Shows(real.term(), ModelRun(drive(), {}).pc.screen));
  const std::vector<Key> keys = Concat(
      {Repeat(Down(), static_cast<int>(EntryNumber(drive(), "THEEND   TXT") - 4)), {Enter()}});
  for (const Key& k : keys) real.term().Send(k.bytes);
  EXPECT_TRUE(Shows(real.term(), ModelRun(drive(), keys).pc.screen));
  EXPECT_EQ(real.term().RowUtf8(25), "..." + path.substr(path.size() - 77));
  real.Press(F10());
  ASSERT_TRUE(real.term().WaitExit());
}

TEST_F(TinyDrive, CtrlCInTheInputEndsTheRunWithNothingStored) {
  RealRun real(drive());
  ASSERT_TRUE(Shows(real.term(), ModelRun(drive(), {}).pc.screen));
  ASSERT_TRUE(real.OpenEditor());
  for (const Key& k : Typed("abc")) real.term().Send(k.bytes);
  real.term().Send(key::kCtrlC);
  ASSERT_TRUE(real.term().WaitExit());
  EXPECT_EQ(real.term().exitStatus(), 0);
  // The screen is gone with the "*Break*": one line says what happened.
  EXPECT_EQ(real.term().stderrText(),
            "dovralin: the description input was broken off with Ctrl-C; nothing was stored\n");
  EXPECT_EQ(real.IndexDat(), real.indexBefore());
  ExpectTerminalGivenBack(real.term());
}

struct ExitKey {
  const char* name;
  std::string_view bytes;
};
void PrintTo(const ExitKey& k, std::ostream* os) { *os << k.name; }

class ExitKeys : public TinyDrive, public ::testing::WithParamInterface<ExitKey> {};

TEST_P(ExitKeys, EndTheRunAndGiveTheTerminalBack) {
  RealRun real(drive());
  ASSERT_TRUE(Shows(real.term(), ModelRun(drive(), {}).pc.screen));
  real.term().Send(GetParam().bytes);
  ASSERT_TRUE(real.term().WaitExit());
  EXPECT_EQ(real.term().termSignal(), 0);
  EXPECT_EQ(real.term().exitStatus(), 0);
  EXPECT_EQ(real.term().stderrText(), "");
  ExpectTerminalGivenBack(real.term());
  EXPECT_EQ(real.IndexDat(), real.indexBefore());
  EXPECT_FALSE(fs::exists(real.root() / "dummy.bat"));
  EXPECT_FALSE(fs::exists(real.root() / "kestrum/users/sdir.txt"));
}

INSTANTIATE_TEST_SUITE_P(Keys, ExitKeys,
                         ::testing::Values(ExitKey{"F10", key::kF10},
                                           ExitKey{"ShiftF10", key::kShiftF10},
                                           ExitKey{"CtrlF10", key::kCtrlF10}),
                         [](const auto& info) { return std::string(info.param.name); });

class Signals : public TinyDrive, public ::testing::WithParamInterface<int> {};

TEST_P(Signals, InTheBrowserGiveTheTerminalBackAndLeaveIndexDat) {
  RealRun real(drive());
  ASSERT_TRUE(Shows(real.term(), ModelRun(drive(), {}).pc.screen));
  real.term().Signal(GetParam());
  ASSERT_TRUE(real.term().WaitExit());
  EXPECT_EQ(real.term().termSignal(), GetParam()) << "exit status " << real.term().exitStatus();
  ExpectTerminalGivenBack(real.term());
  EXPECT_EQ(real.IndexDat(), real.indexBefore());
}

TEST_P(Signals, InTheDescriptionInputStoreNothing) {
  RealRun real(drive());
  ASSERT_TRUE(Shows(real.term(), ModelRun(drive(), {}).pc.screen));
  ASSERT_TRUE(real.OpenEditor());
  for (const Key& k : Typed("half typed")) real.term().Send(k.bytes);
  real.term().Settle();
  real.term().Signal(GetParam());
  ASSERT_TRUE(real.term().WaitExit());
  EXPECT_EQ(real.term().termSignal(), GetParam());
  ExpectTerminalGivenBack(real.term());
  EXPECT_EQ(real.IndexDat(), real.indexBefore());
}

INSTANTIATE_TEST_SUITE_P(Ends, Signals, ::testing::Values(SIGTERM, SIGHUP), [](const auto& info) {
  return info.param == SIGTERM ? "SIGTERM" : "SIGHUP";
});

// The terminal goes away (its window is closed): the program gets a hang-up
// and ends; nothing is written to index.dat.
TEST_F(TinyDrive, HangupEndsTheRun) {
  RealRun real(drive());
  ASSERT_TRUE(Shows(real.term(), ModelRun(drive(), {}).pc.screen));
  real.term().Hangup();
  ASSERT_TRUE(real.term().WaitExit(30s)) << "still running after the terminal went away";
  EXPECT_EQ(real.term().termSignal(), SIGHUP);
  EXPECT_EQ(real.IndexDat(), real.indexBefore());
}

// The same with SIGHUP ignored (as under nohup): the keyboard input sees the
// end of the terminal, and the run ends through the error trap (device
// unavailable) rather than poll a keyboard that can never deliver a key.
TEST_F(TinyDrive, HangupWithSigHupIgnoredEndsTheRun) {
  RealRun real(drive(), {25, 80},
               {"/bin/sh", "-c", "trap '' HUP; exec '" + ProgramBinary().string() + "'"});
  ASSERT_TRUE(Shows(real.term(), ModelRun(drive(), {}).pc.screen));
  real.term().Hangup();
  ASSERT_TRUE(real.term().WaitExit(30s)) << "still running after the terminal went away";
  EXPECT_EQ(real.term().exitStatus(), 1);
  EXPECT_EQ(real.IndexDat(), real.indexBefore());
}

// True when the listing holds bytes: the run has taken it for its own
// then, which it does once the file is made, before the first byte goes in.
bool ListingWritten(const fs::path& listing) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(listing, error);
  return !error && size > 0;
}

// The run stopped (SIGSTOP) the moment its listing is seen written; true
// when the listing was still there once it had stopped, false when the run
// was past it (or no listing came).
bool StopWhileTheListingIsThere(PtyTerminal& term, const fs::path& listing) {
  bool seen = false;
  for (const auto end = std::chrono::steady_clock::now() + 60s;
       !seen && !term.exited() && std::chrono::steady_clock::now() < end;) {
    seen = ListingWritten(listing);
    if (!seen) term.Pump(0);
  }
  if (!seen || kill(term.pid(), SIGSTOP) != 0) return false;
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(term.pid()), &info, WSTOPPED | WNOWAIT) != 0) return false;
  return fs::exists(listing);
}

// A signal while the listing exists, during index building: the run is
// stopped the moment sdir.txt is seen written, and once it is certain that
// the file is still there it is sent SIGTERM and let go on. It ends by the signal,
// gives the terminal back and leaves no sdir.txt. The users folder holds
// 40,000 files, listed on one thread, so that the listing is there for
// tens of milliseconds; a run that was past it before it could be stopped
// is ended and another one started, at most three in all.
TEST(SignalDuringIndexBuilding, TakesTheListingAwayAndGivesTheTerminalBack) {
  ScratchDir drive;
  MakeTinyDrive(drive.path());
  for (int folder = 0; folder < 40; ++folder) {
    const fs::path many = drive.path() / "kestrum/users" / ("many" + std::to_string(folder));
    fs::create_directories(many);
    for (int file = 0; file < 1000; ++file)
      std::ofstream(many / ("f" + std::to_string(file) + ".txt")).put('x');
  }
  for (int attempt = 1;; ++attempt) {
    RealRun real(drive.path(), {25, 80}, {}, {"DOVRALIN_THREADS=1"});
    PtyTerminal& term = real.term();
    const fs::path listing = real.root() / "kestrum/users/sdir.txt";
    const bool caught = StopWhileTheListingIsThere(term, listing);
    term.Signal(SIGTERM);
    kill(term.pid(), SIGCONT);
    if (!caught && attempt < 3) {
      term.WaitExit();
      continue;
    }
    ASSERT_TRUE(caught) << "no run could be stopped while its listing was there\n"
                        << term.ScreenDump();
    ASSERT_TRUE(term.WaitExit());
    EXPECT_EQ(term.termSignal(), SIGTERM) << "exit status " << term.exitStatus();
    ExpectTerminalGivenBack(term);
    EXPECT_FALSE(fs::exists(listing));
    EXPECT_EQ(real.IndexDat(), real.indexBefore());
    break;
  }
}

// Other terminals: 8 colours (bright colours come as bold, which xterm
// shows bright), and the C locale, which names no character set (the
// terminal is written as UTF-8).
struct TerminalKind {
  const char* name;
  std::vector<std::string> env;
  bool ascii;
};
void PrintTo(const TerminalKind& k, std::ostream* os) { *os << k.name; }

class TerminalKinds : public TinyDrive, public ::testing::WithParamInterface<TerminalKind> {};

TEST_P(TerminalKinds, ShowTheBrowserAsTheModel) {
  RealRun real(drive(), {25, 80}, {}, GetParam().env);
  CompareOptions options;
  options.asciiGlyphs = GetParam().ascii;
  EXPECT_TRUE(Shows(real.term(), ModelRun(drive(), {}).pc.screen, 30s, options));
  real.Press(PgDn());
  EXPECT_TRUE(Shows(real.term(), ModelRun(drive(), {PgDn()}).pc.screen, 30s, options));
  real.Press(F10());
  ASSERT_TRUE(real.term().WaitExit());
  EXPECT_EQ(real.term().exitStatus(), 0);
  ExpectTerminalGivenBack(real.term());
}

INSTANTIATE_TEST_SUITE_P(Kinds, TerminalKinds,
                         ::testing::Values(TerminalKind{"EightColours", {"TERM=xterm"}, false},
                                           TerminalKind{"CLocale", {"LANG=C"}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

class Resize : public TinyDrive, public ::testing::WithParamInterface<Size> {};

TEST_P(Resize, TooSmallShowsAMessageAndBackRepaints) {
  const Size size = GetParam();
  RealRun real(drive(), size);
  ASSERT_TRUE(Shows(real.term(), ModelRun(drive(), {}).pc.screen));
  real.Press(Down());
  ASSERT_TRUE(Shows(real.term(), ModelRun(drive(), {Down()}).pc.screen));

  real.term().Resize(20, 70);
  // The message, wrapped to the 70 columns.
  const std::u32string message[] = {
      U"dovralin needs a terminal of at least 80x25; this one is 70x20.",
      U"Make it larger, or press F10 to leave (while a description is typed:",
      U"F10, then Enter)."};
  bool shown = real.term().WaitUntil(
      [&](const PtyTerminal& t) {
        for (int row = 1; row <= 3; ++row) {
          if (!t.RowText(row).starts_with(message[row - 1])) return false;
        }
        return true;
      },
      30s);
  EXPECT_TRUE(shown) << "no message without a key\n" << real.term().ScreenDump();
  for (int row = 1; row <= 20; ++row) {
    std::u32string want(70, U' ');
    if (row <= 3) want.replace(0, message[row - 1].size(), message[row - 1]);
    EXPECT_EQ(real.term().RowText(row), want) << "row " << row << "\n" << real.term().ScreenDump();
  }
  EXPECT_FALSE(real.term().cursor().visible);

  real.term().Resize(size.rows, size.cols);
  {
    SCOPED_TRACE("back to the full size, without a key");
    EXPECT_TRUE(Shows(real.term(), ModelRun(drive(), {Down()}).pc.screen, 30s));
  }
  real.Press(Down());
  {
    SCOPED_TRACE("the next key");
    EXPECT_TRUE(Shows(real.term(), ModelRun(drive(), {Down(), Down()}).pc.screen));
  }
  real.Press(F10());
  ASSERT_TRUE(real.term().WaitExit());
  EXPECT_EQ(real.term().exitStatus(), 0);
  ExpectTerminalGivenBack(real.term());
}

INSTANTIATE_TEST_SUITE_P(Sizes, Resize, ::testing::Values(Size{25, 80}, Size{30, 100}),
                         [](const auto& info) { return Name(info.param); });

// What the message says of F10 holds: the key is taken while the message
// shows, and the run ends as from the browser.
TEST_F(TinyDrive, F10LeavesWhileTheTerminalIsTooSmall) {
  RealRun real(drive());
  ASSERT_TRUE(Shows(real.term(), ModelRun(drive(), {}).pc.screen));
  real.term().Resize(24, 80);
  ASSERT_TRUE(real.term().WaitUntil(
      [](const PtyTerminal& t) {
        return t.RowUtf8(1).find("this one is 80x24.") != std::string::npos;
      },
      30s))
      << real.term().ScreenDump();
  real.Press(F10());
  ASSERT_TRUE(real.term().WaitExit());
  EXPECT_EQ(real.term().exitStatus(), 0);
  EXPECT_EQ(real.term().stderrText(), "");
  ExpectTerminalGivenBack(real.term());
}

// The start folder is renamed and a link to a copy of the drive takes its
// place while the program shows its browser: the record typed then goes to
// the folder the program was started in, and nothing is made in the copy.
TEST_F(TinyDrive, AStartFolderMovedWhileTheProgramRunsGetsTheRecord) {
  RealRun real(drive());
  ASSERT_TRUE(Shows(real.term(), ModelRun(drive(), {}).pc.screen));
  ScratchDir decoy;
  CopyDrive(drive(), decoy.path());
  const std::string decoyIndex = ReadBytes(decoy.path() / kIndexDat);
  const fs::path moved = real.root().string() + ".moved";
  fs::rename(real.root(), moved);
  fs::create_directory_symlink(decoy.path(), real.root());
  ASSERT_TRUE(real.OpenEditor());
  for (const Key& k : Typed("after the move")) real.term().Send(k.bytes);
  real.Press(Enter());
  real.Press(F10());
  const bool ended = real.term().WaitExit();
  fs::remove(real.root());
  fs::rename(moved, real.root());
  ASSERT_TRUE(ended);
  EXPECT_EQ(real.term().exitStatus(), 0);
  EXPECT_EQ(real.IndexDat().size(), real.indexBefore().size() + 70);
  EXPECT_NE(real.IndexDat().find("after the move"), std::string::npos);
  EXPECT_EQ(ReadBytes(decoy.path() / kIndexDat), decoyIndex);
  EXPECT_FALSE(fs::exists(decoy.path() / "dummy.bat"));
  EXPECT_FALSE(fs::exists(decoy.path() / "kestrum/users/sdir.txt"));
}

TEST(SampleDrive, BrowserMatchesTheModel) {
  const fs::path sample = fs::path(DOVRALIN_SOURCE_DIR) / "examples" / "drive";
  RealRun real(sample);
  EXPECT_TRUE(Shows(real.term(), ModelRun(sample, {}).pc.screen));
  real.Press(Repeat(Down(), 20));
  EXPECT_TRUE(Shows(real.term(), ModelRun(sample, Repeat(Down(), 20)).pc.screen));
  real.Press(F10());
  ASSERT_TRUE(real.term().WaitExit());
  EXPECT_EQ(real.term().exitStatus(), 0);
  ExpectTerminalGivenBack(real.term());
}

TEST(MissingConfiguration, ReportsWaitsForAKeyAndEndsWithStatus1) {
  ScratchDir drive;
  fs::create_directories(drive.path() / "kestrum" / "users");
  RealRun real(drive.path());
  PtyTerminal& term = real.term();
  const std::string report = "File not found in line No line number in module DOVRALI4 at address ";
  bool shown = term.WaitUntil(
      [&](const PtyTerminal& t) {
        return t.RowUtf8(4).starts_with("Hit any key to return to system");
      },
      30s);
  ASSERT_TRUE(shown) << term.ScreenDump();
  // The screen cleared at the start: an empty line, the report, an empty
  // line, the prompt for a key.
  EXPECT_EQ(term.RowText(1), std::u32string(80, U' '));
  std::string line2 = term.RowUtf8(2);
  EXPECT_TRUE(std::regex_match(line2, std::regex(report + "[0-9A-F]{4}:[0-9A-F]{4} *"))) << line2;
  EXPECT_EQ(term.RowText(3), std::u32string(80, U' '));
  for (int row = 5; row <= 25; ++row) EXPECT_EQ(term.RowText(row), std::u32string(80, U' '));
  for (int col = 1; col <= 20; ++col) {
    EXPECT_EQ(term.Cell(2, col).fg, 7);
    EXPECT_EQ(term.Cell(2, col).bg, 0);
  }
  EXPECT_FALSE(term.exited()) << "it must wait for a key";
  // Keys typed in the first moments after the report are discarded, so a
  // key is sent again until one is taken.
  bool ended = false;
  for (int tries = 0; tries < 300 && !ended; ++tries) {
    term.Send("x");
    ended = term.WaitExit(100ms);
  }
  ASSERT_TRUE(ended) << term.ScreenDump();
  EXPECT_EQ(term.exitStatus(), 1);
  EXPECT_EQ(term.stderrText(), "dovralin: error 53: File not found (C:\\INDEX.CFG)\n");
  ExpectTerminalGivenBack(term);
  EXPECT_FALSE(fs::exists(drive.path() / "kestrum/users/index.dat")) << "nothing is created";
}

TEST(NoTerminal, EndsWithStatus2) {
  ScratchDir drive;
  MakeTinyDrive(drive.path());
  // A new session has no controlling terminal; no descriptor is a terminal.
  std::string command = "cd '" + drive.path().string() + "' && setsid -w '" +
                        ProgramBinary().string() + "' </dev/null >/dev/null 2>'" +
                        (drive.path() / "err.txt").string() + "'";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(ReadBytes(drive.path() / "err.txt"), "");
  EXPECT_FALSE(fs::exists(drive.path() / "dummy.bat"));
}

}  // namespace
}  // namespace dov::e2e
