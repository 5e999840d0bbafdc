// The terminal harness itself, against small shell scripts.
#include "e2e/pty_terminal.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "e2e/e2e_drive.h"
#include "e2e/rep_expander.h"
#include "e2e/screen_compare.h"

namespace dov::e2e {
namespace {

using namespace std::chrono_literals;

// Leaves stderrToPipe and prompt at their defaults, so error output stays off the screen and row 1
// holds "$ dovralin".
PtyTerminal::Options Options(const std::filesystem::path& cwd, int rows, int cols) {
  PtyTerminal::Options o;
  o.rows = rows;
  o.cols = cols;
  o.cwd = cwd;
  return o;
}

// Runs a script with /bin/sh in a folder of its own; the constructor returns once the script is
// started, so each test must wait for the output or the exit it needs.
struct Shell {
  explicit Shell(const std::string& script, int rows = 25, int cols = 80)
      : term(Options(dir.path(), rows, cols)) {
    term.Start({"/bin/sh", "-c", script});
  }
  // Must stay declared before term: members are initialised in this order and term's options take
  // dir.path(). Destruction runs the other way, so the terminal goes before its start folder.
  ScratchDir dir;
  PtyTerminal term;
};

TEST(PtyTerminal, ColoursReadBackAsPcNumbers) {
  // ANSI red, bright blue, a blue background; an xterm-256 index and an RGB
  // value of xterm's palette; bold on a low colour shows bright.
  Shell sh(
      R"(printf '\033[31mR\033[94mB\033[0m\033[44m \033[0m\033[38;5;196mX\033[38;2;0;0;238mY\033[0;1;32mG\033[0mD')");
  ASSERT_TRUE(sh.term.WaitExit());
  EXPECT_EQ(sh.term.exitStatus(), 0);
  EXPECT_EQ(sh.term.RowUtf8(1).substr(0, 10), "$ dovralin");
  // The prompt fills row 1, so the script's output begins at row 2, one cell for each printed
  // character.
  TermCell r = sh.term.Cell(2, 1), b = sh.term.Cell(2, 2), blue = sh.term.Cell(2, 3);
  TermCell x = sh.term.Cell(2, 4), y = sh.term.Cell(2, 5), g = sh.term.Cell(2, 6),
           d = sh.term.Cell(2, 7);
  EXPECT_EQ(r.ch, U'R');
  // ANSI and the PC swap the red and blue bits: ANSI red is 1 and PC red 4. Likewise 94 is ANSI
  // 12, which gives 9, and background 44 is ANSI 4, which gives 1.
  EXPECT_EQ(r.fg, 4);
  EXPECT_EQ(b.fg, 9);
  EXPECT_EQ(blue.bg, 1);
  // Index 196 is 16 + 5 * 36, the full red ff0000 of the colour cube, which is also xterm's bright
  // red. The next value, 0000ee, is xterm's normal blue.
  EXPECT_EQ(x.fg, 12);
  EXPECT_EQ(y.fg, 1);
  EXPECT_EQ(g.fg, 10);
  EXPECT_EQ(d.fg, kDefaultColor);
  EXPECT_EQ(d.bg, kDefaultColor);
}

TEST(PtyTerminal, ColourTables) {
  // Bits 0 and 2 change places while green and brightness stay: ANSI 3 (binary 011) becomes 6
  // (110), and ANSI 11 becomes 14.
  const int pcOfAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(PcColorOfIndex(i), pcOfAnsi[i]) << i;
  EXPECT_EQ(PcColorOfIndex(16), 0);            // 000000
  EXPECT_EQ(PcColorOfIndex(231), 15);          // ffffff
  EXPECT_EQ(PcColorOfIndex(21), kOtherColor);  // 0000ff is not xterm's blue
  EXPECT_EQ(PcColorOfRgb(0xe5, 0xe5, 0xe5), 7);
  EXPECT_EQ(PcColorOfRgb(0x7f, 0x7f, 0x7f), 8);
}

TEST(PtyTerminal, GlyphsCursorAndAlternateScreen) {
  // Echo is off so that the newline sent later does not draw on the screen. The octal bytes are
  // the UTF-8 forms of U+2554 and U+2592.
  Shell sh(
      "stty -echo; printf '\\033[?1049h\\033[H\\342\\225\\224\\342\\226\\222\\033[?25l'; read x; "
      "printf '\\033[?25h\\033[?1049l'");
  // The shell waits for a line before it leaves the alternate screen.
  ASSERT_TRUE(sh.term.WaitUntil([](const PtyTerminal& t) { return t.Cell(1, 2).ch == U'\u2592'; }));
  // The glyph is written before the sequence that hides the cursor, so the wait above can end
  // between the two; settling reads the rest.
  ASSERT_TRUE(sh.term.Settle());
  EXPECT_TRUE(sh.term.altScreen());
  EXPECT_EQ(sh.term.Cell(1, 1).ch, U'\u2554');
  EXPECT_EQ(sh.term.Cell(1, 2).ch, U'\u2592');
  EXPECT_FALSE(sh.term.cursor().visible);
  sh.term.Send("\n");
  ASSERT_TRUE(sh.term.WaitExit());
  EXPECT_FALSE(sh.term.altScreen());
  EXPECT_TRUE(sh.term.everAltScreen());
  EXPECT_TRUE(sh.term.cursor().visible);
  EXPECT_EQ(sh.term.RowUtf8(1).substr(0, 10), "$ dovralin");
  // Leaving mode 1049 also puts the cursor back where it stood on entry, on the line below the
  // prompt.
  EXPECT_EQ(sh.term.cursor().row, 2);
  EXPECT_EQ(sh.term.cursor().col, 1);
}

TEST(PtyTerminal, SettleStopsAtAPause) {
  // Nothing follows the a until the shell has read a line.
  Shell sh("stty -echo; printf a; read x; printf b");
  // Settle counts its quiet time from the call, so a shell slow to start could look settled before
  // it printed anything. Waiting for the a rules that out.
  ASSERT_TRUE(sh.term.WaitUntil([](const PtyTerminal& t) { return t.Cell(2, 1).ch == U'a'; }));
  ASSERT_TRUE(sh.term.Settle(150ms));
  EXPECT_EQ(sh.term.Cell(2, 1).ch, U'a');
  EXPECT_EQ(sh.term.Cell(2, 2).ch, U' ');
  sh.term.Send("\n");
  ASSERT_TRUE(sh.term.WaitExit());
  // The b lands right beside the a only because echo is off; an echoed newline would have moved it
  // to the next row.
  EXPECT_EQ(sh.term.Cell(2, 2).ch, U'b');
}

TEST(PtyTerminal, KeysArriveAsXtermSendsThem) {
  // Raw mode hands the bytes to head without waiting for a line end, and "ready" is printed only
  // after the mode is set. The count of 15 is 3 for Down, 3 for F2, 7 for Ctrl-F10 and 2 for the
  // UTF-8 letter; a change of keys must change it too, or head waits on or stops early.
  Shell sh("stty raw -echo; printf ready; head -c 15 | od -An -tx1 | tr -d ' \\n'; printf '|'");
  ASSERT_TRUE(sh.term.WaitUntil([](const PtyTerminal& t) { return t.Contains(U"ready"); }));
  sh.term.Send(key::kDown);
  sh.term.Send(key::kF2);
  sh.term.Send(key::kCtrlF10);
  sh.term.Type("\xc3\xa9");  // é
  ASSERT_TRUE(sh.term.WaitExit());
  // The bar directly after the last hex digits shows that nothing else was received within the 15
  // bytes. The search allows for "ready" standing before them in the row.
  EXPECT_NE(sh.term.RowUtf8(2).find("1b5b421b4f511b5b32313b357ec3a9|"), std::string::npos)
      << sh.term.ScreenDump();
}

TEST(PtyTerminal, ModesShowRawModeLeftBehind) {
  Shell raw("stty raw -echo");
  ASSERT_TRUE(raw.term.WaitExit());
  EXPECT_NE(raw.term.modesNow(), raw.term.modesBefore());
  EXPECT_FALSE(raw.term.modesNow().lflag & ICANON);

  Shell restored("s=$(stty -g); stty raw -echo; stty \"$s\"");
  ASSERT_TRUE(restored.term.WaitExit());
  EXPECT_EQ(restored.term.modesNow(), restored.term.modesBefore())
      << Describe(restored.term.modesNow());
  // Equal modes would prove little if the terminal had begun in raw mode, so the starting state is
  // checked to have line editing and echo on.
  EXPECT_TRUE(restored.term.modesBefore().lflag & ICANON);
  EXPECT_TRUE(restored.term.modesBefore().lflag & ECHO);
}

TEST(PtyTerminal, ResizeReachesTheProgram) {
  // "ready" comes after the trap is set; a SIGWINCH before that would be ignored by default and
  // the loop would never end. The sleeps are short because the shell runs a trap only when its
  // foreground command has finished.
  Shell sh("trap 'stty size; exit 0' WINCH; printf ready; while :; do sleep 0.05; done");
  ASSERT_TRUE(sh.term.WaitUntil([](const PtyTerminal& t) { return t.Contains(U"ready"); }));
  sh.term.Resize(30, 100);
  ASSERT_TRUE(sh.term.WaitExit());
  EXPECT_EQ(sh.term.rows(), 30);
  EXPECT_NE(sh.term.ScreenDump().find("30 100"), std::string::npos) << sh.term.ScreenDump();
}

TEST(PtyTerminal, SignalsStatusAndErrorOutput) {
  // With exec, sleep takes over the shell's own process, so ending that process leaves no child
  // behind.
  Shell killed("printf ready; exec sleep 10");
  ASSERT_TRUE(killed.term.WaitUntil([](const PtyTerminal& t) { return t.Contains(U"ready"); }));
  killed.term.Signal(SIGTERM);
  ASSERT_TRUE(killed.term.WaitExit());
  EXPECT_EQ(killed.term.termSignal(), SIGTERM);
  EXPECT_EQ(killed.term.exitStatus(), -1);

  Shell failing("echo oops >&2; exit 3");
  ASSERT_TRUE(failing.term.WaitExit());
  EXPECT_EQ(failing.term.exitStatus(), 3);
  // The text came through a pipe, so its line ends in a bare newline, without the carriage return
  // that terminal output processing would add.
  EXPECT_EQ(failing.term.stderrText(), "oops\n");
}

TEST(PtyTerminal, EnvironmentAndStartFolder) {
  Shell sh("printf '%s %s %s' \"$TERM\" \"$LANG\" \"$(basename \"$PWD\")\"");
  ASSERT_TRUE(sh.term.WaitExit());
  std::string want = "xterm-256color C.UTF-8 " + sh.dir.path().filename().string();
  EXPECT_EQ(sh.term.RowUtf8(2).substr(0, want.size()), want);
}

TEST(RepExpander, RepeatsThePrecedingCharacterAsXtermDoes) {
  RepExpander rep;
  // The count is of further copies: one "=" is already out and three more follow, which makes
  // four.
  EXPECT_EQ(rep.Push("+=\x1b[3b+"), "+====+");
  // A sequence and a UTF-8 character split across chunks.
  EXPECT_EQ(rep.Push("\xe2\x95"), "\xe2\x95");
  // The character's last byte passes at once, while the begun sequence is held back until the next
  // call completes it.
  EXPECT_EQ(rep.Push("\x90\x1b["), "\x90");
  EXPECT_EQ(rep.Push("2b"), "\xe2\x95\x90\xe2\x95\x90");
  // A missing count means one more copy.
  EXPECT_EQ(rep.Push("a\x1b[b"), "aa");
  // Other sequences pass unchanged.
  EXPECT_EQ(rep.Push("\x1b[1;2H\x1b[?25l\x1b[38;5;1b\x1b]0;t\x07\x1b(B"),
            "\x1b[1;2H\x1b[?25l\x1b[38;5;1b\x1b]0;t\x07\x1b(B");
}

TEST(PtyTerminal, RepEndingBeforeTheLastColumnLeavesItForTheNextCharacter) {
  // The x stands in column 1 and its 78 copies fill columns 2 to 79, so y belongs in column 80 of
  // the same row.
  Shell sh("printf '\\033[2;1Hx\\033[78by'");
  ASSERT_TRUE(sh.term.WaitExit());
  EXPECT_EQ(sh.term.RowUtf8(2), std::string(79, 'x') + "y");
}

// The comparison with the screen model fails on a wrong glyph, a wrong
// colour, a wrong row and a wrong cursor.
TEST(CompareScreens, CatchesEveryKindOfDifference) {
  // Black background everywhere, then "A" in brown on red and a box corner
  // in bright white on blue at row 2.
  Shell sh(
      R"(printf '\033[40m\033[2J\033[H\033[33;41mA\033[2;1H\033[97;44m\342\225\224'; sleep 5)");
  ASSERT_TRUE(sh.term.WaitUntil([](const PtyTerminal& t) { return t.Cell(2, 1).ch == U'\u2554'; }));
  // Builds the matching screen from parameters, so that each failing case below changes a single
  // argument. Code 0xC9 is the box corner U+2554 in code page 437.
  auto model = [](int aRow, std::uint8_t aCode, int aFg, int cornerBg, int cursorCol) {
    Screen s;
    s.SetColors(aFg, 4);
    s.MoveCursor(aRow, 1);
    s.WriteText(std::string(1, static_cast<char>(aCode)));
    s.SetColors(15, cornerBg);
    s.MoveCursor(2, 1);
    s.WriteText("\xc9");
    s.MoveCursor(2, cursorCol);
    return s;
  };
  // The cursor is expected at column 2 because writing the corner in column 1 moved it on by one.
  EXPECT_EQ(CompareScreens(sh.term, model(1, 'A', 6, 1, 2)), "");
  EXPECT_NE(CompareScreens(sh.term, model(1, 'B', 6, 1, 2)), "");   // glyph
  EXPECT_NE(CompareScreens(sh.term, model(1, 'A', 14, 1, 2)), "");  // foreground
  EXPECT_NE(CompareScreens(sh.term, model(1, 'A', 6, 3, 2)), "");   // background
  EXPECT_NE(CompareScreens(sh.term, model(3, 'A', 6, 1, 2)), "");   // row
  EXPECT_NE(CompareScreens(sh.term, model(1, 'A', 6, 1, 5)), "");   // cursor
}

}  // namespace
}  // namespace dov::e2e
