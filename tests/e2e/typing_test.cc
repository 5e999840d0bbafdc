// Typing into the description input as people do: glyphs whose code page
// 437 codes are below 32, keys sent together with F2 in one write (a paste,
// a slow link), a paste longer than the line holds, and descriptions typed
// on the last list row. Whatever is typed must be stored whole, under the
// name the list showed, and the browser screen must come back whole.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_drive.h"
#include "e2e/model_run.h"
#include "e2e/pty_terminal.h"
#include "e2e/screen_compare.h"

namespace dov::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t kRecordBytes = 70;

// The codes that the list window shows in columns 4 to 16 of a row: the
// shown name that the editor stores as the record's key.
std::string ShownName(const Screen& screen, int row) {
  std::string name;
  for (int col = 4; col <= 16; ++col) name += static_cast<char>(screen.At(row, col).code);
  return name;
}

// A record as the description input appends it.
std::string Record(const std::string& name, std::string_view typed) {
  std::string field(typed.substr(0, 52));
  field.resize(52, ' ');
  return name + "   " + field + "\r\n";
}

std::u32string Wide(std::string_view ascii) { return std::u32string(ascii.begin(), ascii.end()); }

std::string Letters(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

class Typing : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeTinyDrive(drive_.path());
    CopyDrive(drive_.path(), run_.path());
    before_ = IndexDat();
    PtyTerminal::Options options;
    options.cwd = run_.path();
    term_ = std::make_unique<PtyTerminal>(options);
    term_->Start(Command());
    ASSERT_TRUE(Shows(ModelRun(drive_.path(), {}).pc.screen));
  }
  void TearDown() override {
    if (!term_->exited()) {
      term_->Send(key::kF10);
      term_->WaitExit();
    }
  }

  virtual std::vector<std::string> Command() const { return {ProgramBinary().string()}; }

  PtyTerminal& term() { return *term_; }
  // The description input's text on the bar's row, columns 27 to 79.
  ::testing::AssertionResult Echoes(std::u32string_view text) {
    const std::u32string want = std::u32string(text) + std::u32string(53 - text.size(), U' ');
    if (term_->WaitUntil([&](const PtyTerminal& t) { return t.RowText(6).substr(26, 53) == want; }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the input does not show its text\n"
                                         << term_->ScreenDump();
  }
  // Waits until the browser is back (the input's cursor gone).
  ::testing::AssertionResult BrowserBack() {
    if (term_->WaitUntil([](const PtyTerminal& t) { return !t.cursor().visible; }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the input stays open\n" << term_->ScreenDump();
  }
  std::string IndexDat() const { return ReadBytes(run_.path() / "kestrum/users/index.dat"); }
  // What the run has appended to index.dat.
  std::string Added() const { return IndexDat().substr(before_.size()); }

  // Waits until index.dat has grown by `records` records.
  ::testing::AssertionResult WaitForRecords(std::size_t records,
                                            std::chrono::milliseconds timeout = 30s) {
    const std::size_t want = before_.size() + records * kRecordBytes;
    if (term_->WaitUntil([&](const PtyTerminal&) { return IndexDat().size() >= want; }, timeout))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "index.dat grew by " << Added().size() << " bytes, not "
                                         << records * kRecordBytes << "\n"
                                         << term_->ScreenDump();
  }
  ::testing::AssertionResult Shows(const Screen& model) { return ShowsModel(*term_, model); }
  // F2, then wait until the input shows its cursor.
  ::testing::AssertionResult OpenEditor() {
    term_->Send(key::kF2);
    if (term_->WaitUntil([](const PtyTerminal& t) { return t.cursor().visible; }, 30s))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "F2 opened no input\n" << term_->ScreenDump();
  }
  void ExitWithF10() {
    term_->Send(key::kF10);
    ASSERT_TRUE(term_->WaitExit());
    EXPECT_EQ(term_->exitStatus(), 0);
  }
  const fs::path& drive() const { return drive_.path(); }

 private:
  ScratchDir drive_;
  ScratchDir run_;
  std::string before_;
  std::unique_ptr<PtyTerminal> term_;
};

// ♥ is code 3 (Ctrl-C), § 21 (Ctrl-U), ← 27 (Esc), ◘ 8 (Backspace), ○ 9
// (Tab): typed, each is stored as its code, never taken for a key. ♪ 13,
// ◙ 10 and → 26 would split the record or end the file: refused, beeping.
TEST_F(Typing, GlyphsWithCodesBelow32AreStoredAsTyped) {
  const std::string name = ShownName(ModelRun(drive(), {}).pc.screen, 6);
  ASSERT_TRUE(OpenEditor());
  const int bellsBefore = term().bells();
  term().Type("A♥§←♪◘○◙→☺♦☼xyz");
  ASSERT_TRUE(term().WaitUntil([](const PtyTerminal& t) {
    return t.RowText(6).substr(26, 12) == U"A♥§←◘○☺♦☼xyz";
  })) << term().ScreenDump();
  term().Send(key::kEnter);
  ASSERT_TRUE(WaitForRecords(1));
  EXPECT_EQ(Added(), Record(name, "A\x03\x15\x1b\x08\x09\x01\x04\x0fxyz"));
  // The beeps come before the input closes, and so before the cursor goes.
  ASSERT_TRUE(BrowserBack());
  EXPECT_GE(term().bells() - bellsBefore, 1);
  ExitWithF10();
}

// LF is Ctrl-J: it neither ends the input nor enters anything; CR and the
// keypad's Enter end it.
TEST_F(Typing, CtrlJIsNoEnter) {
  const std::string name = ShownName(ModelRun(drive(), {}).pc.screen, 6);
  ASSERT_TRUE(OpenEditor());
  term().Send("xy\nz\n");
  term().Send(key::kEnter);
  ASSERT_TRUE(WaitForRecords(1));
  ASSERT_TRUE(OpenEditor());
  term().Send("w\x1bOM");  // keypad Enter
  ASSERT_TRUE(WaitForRecords(2));
  EXPECT_EQ(Added(), Record(name, "xyz") + Record(name, "w"));
  ExitWithF10();
}

// F2 and what follows it in one write: the input opens before the keys
// after F2 are read, twice in one write as well, and an F10 after a
// description in the same write ends the run only after it is stored.
TEST_F(Typing, KeysSentTogetherWithF2ReachTheInput) {
  const std::string name = ShownName(ModelRun(drive(), {}).pc.screen, 6);
  term().Send(std::string(key::kF2) + "hello\r");
  ASSERT_TRUE(WaitForRecords(1));
  EXPECT_EQ(Added(), Record(name, "hello"));

  term().Send(std::string(key::kF2) + "ab\r" + std::string(key::kF2) + "cd\r");
  ASSERT_TRUE(WaitForRecords(3));
  EXPECT_EQ(Added(), Record(name, "hello") + Record(name, "ab") + Record(name, "cd"));

  term().Send(std::string(key::kF2) + "ef\r" + std::string(key::kF10));
  ASSERT_TRUE(term().WaitExit());
  EXPECT_EQ(term().exitStatus(), 0);
  EXPECT_EQ(Added(),
            Record(name, "hello") + Record(name, "ab") + Record(name, "cd") + Record(name, "ef"));
}

// 300 characters and Enter in one write: the line keeps 255, the 45 refused
// characters give one beep after the echo is shown, and the record is
// stored.
TEST_F(Typing, ALongBurstIsShownAndStored) {
  const std::string name = ShownName(ModelRun(drive(), {}).pc.screen, 6);
  ASSERT_TRUE(OpenEditor());
  const std::string paste = Letters(300);
  const int bellsBefore = term().bells();
  term().Send(paste + "\r");
  ASSERT_TRUE(WaitForRecords(1, 20s));
  EXPECT_EQ(Added(), Record(name, paste));
  // The echo: 54 characters on the bar's row from column 27, 80 on each of
  // the next two rows, the rest of the 255 on the row after them.
  ASSERT_TRUE(term().WaitUntil([&](const PtyTerminal& t) {
    return t.RowText(6).substr(26) == Wide(paste.substr(0, 54));
  })) << term().ScreenDump();
  EXPECT_EQ(term().RowText(7), Wide(paste.substr(54, 80)));
  EXPECT_EQ(term().RowText(8), Wide(paste.substr(134, 80)));
  EXPECT_EQ(term().RowText(9).substr(0, 41), Wide(paste.substr(214, 41)));
  // The beep sounds at the keyboard's next wait: in the line input when the
  // keys came in several reads, else when the browser waits for a key.
  ASSERT_TRUE(BrowserBack());
  EXPECT_TRUE(term().WaitUntil([&](const PtyTerminal& t) { return t.bells() > bellsBefore; }));
  ExitWithF10();
  // Every byte of the run has been read once it has ended.
  EXPECT_EQ(term().bells() - bellsBefore, 1);
}

// The title line, the frame and the status line of the model: what
// DrawBrowserScreen painted and the list window leaves alone.
std::string FrameDiff(const PtyTerminal& term, const Screen& model) {
  std::string diff;
  for (int rows : {1, 24}) {
    CompareOptions options;
    options.firstRow = rows;
    options.lastRow = rows + 1;
    options.cursor = false;
    diff += CompareScreens(term, model, options);
  }
  for (int row = 3; row <= 23; ++row) {
    for (int col : {1, 80}) {
      const Cell& want = model.At(row, col);
      const TermCell got = term.Cell(row, col);
      if (GlyphOf(want) != got.ch || (want.fg & 15) != got.fg || (want.bg & 7) != got.bg) {
        diff += "row " + std::to_string(row) + " col " + std::to_string(col) + " differs\n";
      }
    }
  }
  return diff;
}

// A 60-character description on row 23 runs onto row 24, and Enter there
// scrolls the screen. The next F2 still stores its record under the name
// the list showed, and the next repaint gives back the whole frame.
TEST_F(Typing, DescriptionsOnTheLastRowKeepTheirKeyAndTheFrame) {
  const std::vector<Key> down17 = Repeat(Down(), 17);
  std::string downs;
  for (const Key& k : down17) downs += k.bytes;
  term().Send(downs);
  const ModelRun browsed(drive(), down17);
  ASSERT_TRUE(Shows(browsed.pc.screen));
  const std::string name = ShownName(browsed.pc.screen, 23);

  const std::string sixty = Letters(60);
  ASSERT_TRUE(OpenEditor());
  term().Type(sixty);
  term().Send(key::kEnter);
  ASSERT_TRUE(WaitForRecords(1));
  ASSERT_TRUE(OpenEditor());
  term().Type("second");
  term().Send(key::kEnter);
  ASSERT_TRUE(WaitForRecords(2));
  EXPECT_EQ(Added(), Record(name, sixty) + Record(name, "second"));

  term().Send("x");  // an ordinary key: the list is painted again
  std::string diff;
  term().WaitUntil(
      [&](const PtyTerminal& t) {
        diff = FrameDiff(t, browsed.pc.screen);
        return diff.empty();
      },
      20s);
  EXPECT_EQ(diff, "") << term().ScreenDump();
  EXPECT_EQ(term().RowText(23).substr(25, 54), Wide("  second" + std::string(46, ' ')));
  ExitWithF10();
}

// An Esc on its own erases the line, whatever comes after it; Esc and a
// letter or a digit sent as one sequence are Alt with that key (a beep,
// nothing entered, the line kept).
TEST_F(Typing, EscInTheInputErasesTheLine) {
  const std::string name = ShownName(ModelRun(drive(), {}).pc.screen, 6);
  ASSERT_TRUE(OpenEditor());
  term().Send("abc");
  ASSERT_TRUE(Echoes(U"abc"));
  term().Send("\x1b");
  ASSERT_TRUE(Echoes(U""));
  term().Send("d");
  ASSERT_TRUE(Echoes(U"d"));
  term().Send(
      "\x1b"
      "e");  // one sequence: Alt-E
  term().Send(key::kEnter);
  ASSERT_TRUE(WaitForRecords(1));
  ASSERT_TRUE(OpenEditor());
  term().Send("xy");
  ASSERT_TRUE(Echoes(U"xy"));
  const int bellsBefore = term().bells();
  term().Send(
      "\x1b"
      "0");  // one sequence: Alt-0
  ASSERT_TRUE(term().WaitUntil([&](const PtyTerminal& t) { return t.bells() > bellsBefore; }))
      << "Alt-0 gave no beep\n"
      << term().ScreenDump();
  ASSERT_TRUE(Echoes(U"xy"));
  term().Send("\x1b");
  ASSERT_TRUE(Echoes(U""));
  term().Send("0");
  ASSERT_TRUE(Echoes(U"0"));
  term().Send(key::kEnter);
  ASSERT_TRUE(WaitForRecords(2));
  EXPECT_EQ(Added(), Record(name, "d") + Record(name, "0"));
  ExitWithF10();
}

// In the browser Esc and a digit are that function key, for terminals that
// keep F10 for their menu: Esc 2 is F2, sent together or one after the
// other, and Esc 0 is F10.
TEST_F(Typing, EscAndADigitInTheBrowserAreAFunctionKey) {
  const std::string name = ShownName(ModelRun(drive(), {}).pc.screen, 6);
  term().Send(
      "\x1b"
      "2");
  ASSERT_TRUE(term().WaitUntil([](const PtyTerminal& t) { return t.cursor().visible; }))
      << "Esc 2 opened no input\n"
      << term().ScreenDump();
  term().Send("one");
  term().Send(key::kEnter);
  ASSERT_TRUE(WaitForRecords(1));
  ASSERT_TRUE(BrowserBack());
  term().Send("\x1b");
  term().Send("2");
  ASSERT_TRUE(term().WaitUntil([](const PtyTerminal& t) { return t.cursor().visible; }))
      << "Esc, then 2, opened no input\n"
      << term().ScreenDump();
  term().Send("two");
  term().Send(key::kEnter);
  ASSERT_TRUE(WaitForRecords(2));
  EXPECT_EQ(Added(), Record(name, "one") + Record(name, "two"));
  ASSERT_TRUE(BrowserBack());
  term().Send(
      "\x1b"
      "0");
  ASSERT_TRUE(term().WaitExit());
  EXPECT_EQ(term().exitStatus(), 0);
}

// A paste into the input: each line end and tab is one blank and never
// Enter, so a paste of lines is one description.
TEST_F(Typing, APasteOfLinesIsOneDescription) {
  const std::string name = ShownName(ModelRun(drive(), {}).pc.screen, 6);
  ASSERT_TRUE(OpenEditor());
  term().Send("\x1b[200~line one\r\nline\ttwo\nthree\r\x1b[201~");
  ASSERT_TRUE(Echoes(U"line one line two three "));
  term().Send(key::kEnter);
  ASSERT_TRUE(WaitForRecords(1));
  EXPECT_EQ(Added(), Record(name, "line one line two three "));
  ExitWithF10();
}

// A paste whose end mark never comes ends once the terminal is quiet: the
// text is the paste, and Enter and F10 after it are keys again.
TEST_F(Typing, APasteWithoutItsEndMarkEndsWhenTheTerminalIsQuiet) {
  const std::string name = ShownName(ModelRun(drive(), {}).pc.screen, 6);
  ASSERT_TRUE(OpenEditor());
  term().Send("\x1b[200~no end\r\nmark");
  ASSERT_TRUE(Echoes(U"no end mark"));
  term().Send(key::kEnter);
  ASSERT_TRUE(WaitForRecords(1));
  EXPECT_EQ(Added(), Record(name, "no end mark"));
  ExitWithF10();
}

// A paste past the line's 255 characters: the line keeps 255, and the rest
// is refused with one beep.
TEST_F(Typing, APasteLongerThanTheLineBeepsOnce) {
  const std::string name = ShownName(ModelRun(drive(), {}).pc.screen, 6);
  ASSERT_TRUE(OpenEditor());
  const int bellsBefore = term().bells();
  const std::string paste = Letters(300);
  term().Send("\x1b[200~" + paste + "\x1b[201~");
  ASSERT_TRUE(term().WaitUntil([&](const PtyTerminal& t) {
    return t.RowText(9).substr(0, 41) == Wide(paste.substr(214, 41));
  })) << term().ScreenDump();
  term().Send(key::kEnter);
  ASSERT_TRUE(WaitForRecords(1));
  ASSERT_TRUE(BrowserBack());
  EXPECT_EQ(Added(), Record(name, paste));
  EXPECT_EQ(term().bells() - bellsBefore, 1);
  ExitWithF10();
}

// A paste in the browser is ignored whole, keys and line ends in it
// included; bracketed paste is on while the program runs and off after.
TEST_F(Typing, APasteInTheBrowserIsIgnored) {
  const std::string name = ShownName(ModelRun(drive(), {}).pc.screen, 6);
  EXPECT_NE(term().output().find("\x1b[?2004h"), std::string::npos) << "bracketed paste on";
  term().Send("\x1b[200~x\x1b[B\x1b[B\x1b[21~\x1bOQ\r\x1b[201~");
  ASSERT_TRUE(OpenEditor());
  term().Send("ok");
  term().Send(key::kEnter);
  ASSERT_TRUE(WaitForRecords(1));
  EXPECT_EQ(Added(), Record(name, "ok"));
  ExitWithF10();
  const std::string& out = term().output();
  EXPECT_NE(out.find("\x1b[?2004l", out.find("\x1b[?2004h")), std::string::npos)
      << "bracketed paste off";
}

// Without a locale (LANG, LC_ALL and LC_CTYPE unset, as on a minimal
// system) the terminal is read as UTF-8: letters keep their code page 437
// codes, characters it lacks come as their look-alikes, and one with none
// is refused with a beep while the rest is stored.
class TypingWithoutLocale : public Typing {
 protected:
  std::vector<std::string> Command() const override {
    return {"/usr/bin/env", "-u", "LANG",     "-u",
            "LC_ALL",       "-u", "LC_CTYPE", ProgramBinary().string()};
  }
};

TEST_F(TypingWithoutLocale, TypedCharactersAreStoredAsTheirCodesOrLookAlikes) {
  const std::string name = ShownName(ModelRun(drive(), {}).pc.screen, 6);
  ASSERT_TRUE(OpenEditor());
  const int bellsBefore = term().bells();
  term().Type("é ü ß — “x” … 日!");
  ASSERT_TRUE(Echoes(U"é ü ß - \"x\" ... !"));
  term().Send(key::kEnter);
  ASSERT_TRUE(WaitForRecords(1));
  ASSERT_TRUE(BrowserBack());
  EXPECT_EQ(Added(), Record(name, "\x82 \x81 \xe1 - \"x\" ... !"));
  EXPECT_EQ(term().bells() - bellsBefore, 1);
  ExitWithF10();
}

}  // namespace
}  // namespace dov::e2e
