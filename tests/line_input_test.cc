/*
 * Runs the line input on a screen, with scripted keys and a speaker that counts beeps, and checks
 * the line returned, the cells echoed and the cursor. Keys are queued first and InputLine is
 * called after, since it reads until a key ends it. A script without such a key makes the keyboard
 * throw ScriptExhausted, which the cursor tests use to stop the input in the middle of an edit.
 * Tables of cases cover the editing keys, the terminal's bytes and the prompt; single tests cover
 * the length limit, wrapping, scrolling and Ctrl-C.
 */
#include "platform/pc/line_input.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/host/key_decoder.h"
#include "support/recording_speaker.h"
#include "support/screen_golden.h"
#include "support/scripted_keyboard.h"

namespace dov {
namespace {

using Keys = std::vector<PcKey>;

// Makes ordinary keys, not glyphs, so a code below 32 in the text would act as an editing key; the
// cases that want such a code as a character use Glyph.
Keys T(const std::string& text) {
  Keys keys;
  for (char c : text) keys.push_back(Ordinary(static_cast<std::uint8_t>(c)));
  return keys;
}
// The left side is taken by value, so a chain builds a new list and leaves its operands alone. The
// left side must already be a list: a case that starts with a single key writes Keys{kBackspace} +
// T("a"), as two keys alone have no operator.
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Keys operator+(Keys a, PcKey b) {
  a.push_back(b);
  return a;
}

constexpr PcKey kEnter = Ordinary(13);
constexpr PcKey kHome = Extended(scan::kHome);
constexpr PcKey kEnd = Extended(scan::kEnd);
constexpr PcKey kLeft = Extended(scan::kLeft);
constexpr PcKey kRight = Extended(scan::kRight);
constexpr PcKey kIns = Extended(scan::kIns);
constexpr PcKey kDel = Extended(scan::kDel);
constexpr PcKey kCtrlLeft = Extended(scan::kCtrlLeft);
constexpr PcKey kCtrlRight = Extended(scan::kCtrlRight);
constexpr PcKey kCtrlEnd = Extended(scan::kCtrlEnd);
constexpr PcKey kBackspace = Ordinary(8);
constexpr PcKey kTab = Ordinary(9);
constexpr PcKey kEsc = Ordinary(27);
// Takes capitals only: 'R' gives 82 - 65 + 1 = 18, while a small letter would give a code 32
// higher. Ctrl('H') is 8 and Ctrl('I') is 9, the same keys as kBackspace and kTab.
PcKey Ctrl(char letter) { return Ordinary(static_cast<std::uint8_t>(letter - 'A' + 1)); }

// The members are built in the order they stand in, and the keyboard needs the traps and the
// console needs the four before it, so console stays last.
struct LineInputTest : ::testing::Test {
  Screen screen;
  KeyTraps traps;
  ScriptedKeyboard keyboard{traps};
  RecordingSpeaker speaker;
  Console console{screen, keyboard, speaker, traps};

  LineInputTest() {
    screen.SetColors(0, 7);
    // The start position of most tests. From column 27 to 80 the row has 54 cells, the number
    // behind the wrap tests; the shape 1 to 7 is the one that overwrite mode must show again.
    screen.MoveCursor(6, 27, 1, 1, 7);
  }
  // Gives the keys one to a wait, so a refused key is followed by a wait of its own and beeps by
  // itself. Keys that come in one burst share a beep, which is why the burst tests do not use
  // this.
  LineInputResult Input(const Keys& keys) {
    for (PcKey key : keys) keyboard.OnWait(key);
    return InputLine(console);
  }
  // Columns count from 1 and both ends are included. With to one less than from the result is
  // empty, which the case of an empty line relies on: columns 27 to 26.
  std::string Cells(int row, int from, int to) const {
    std::string text;
    for (int col = from; col <= to; ++col) text += static_cast<char>(screen.At(row, col).code);
    return text;
  }
};

struct EditCase {
  const char* name;
  Keys keys;  // Enter is added
  std::string line;
  int beeps;
};

class LineInputKeys : public LineInputTest, public ::testing::WithParamInterface<EditCase> {};

// The echo is compared on row 6 only and no further than the line's last character. So a case's
// line must fit 54 cells, and cells left over from deleted text are for the tests of their own
// below.
TEST_P(LineInputKeys, EditTheLine) {
  const EditCase& c = GetParam();
  LineInputResult result = Input(c.keys + kEnter);
  EXPECT_FALSE(result.broken);
  EXPECT_EQ(result.line, c.line);
  EXPECT_EQ(speaker.beeps, c.beeps);
  // Shows that the input read every key up to Enter and did not end early.
  EXPECT_TRUE(keyboard.exhausted());
  // The echo on the screen is the line, from the start position.
  EXPECT_EQ(Cells(6, 27, 26 + static_cast<int>(c.line.size())), c.line);
}

// Most cases type a letter last, to show where the cursor was and which mode was on. In
// BackspaceKeepsInsertMode Right ends insert mode and the second Ins starts it again; Backspace
// deletes the a, and XY goes in before bcd. Had Right kept the mode, that Ins would have ended it
// and XY would have replaced b and c. Tabs count from the start of the line, not from column 1 of
// the screen: after "ab" six blanks fill up to 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineInputKeys,
    ::testing::Values(
        EditCase{"EnterAtOnce", {}, "", 0}, EditCase{"Typed", T("budget 26"), "budget 26", 0},
        EditCase{"OverwriteReplaces", T("abcd") + kHome + T("XY"), "XYcd", 0},
        EditCase{"OverwriteAddsAtTheEnd", T("ab") + kLeft + T("XYZ"), "aXYZ", 0},
        EditCase{"InsertMovesTheRestRight", T("abcd") + kHome + kIns + T("XY"), "XYabcd", 0},
        EditCase{"CtrlRIsIns", T("abcd") + kHome + Ctrl('R') + T("X"), "Xabcd", 0},
        EditCase{"InsTwiceIsOverwrite", T("abcd") + kHome + kIns + kIns + T("X"), "Xbcd", 0},
        EditCase{"LeftEndsInsertMode", T("abcd") + kIns + kLeft + T("Z"), "abcZ", 0},
        EditCase{"HomeEndsInsertMode", T("abcd") + kIns + kHome + T("Z"), "Zbcd", 0},
        EditCase{"CtrlJEndsInsertMode", T("abcd") + kHome + kIns + Ordinary(10) + T("Z"), "Zbcd",
                 0},
        EditCase{"BackspaceDeletesBefore", T("abc") + kBackspace, "ab", 0},
        EditCase{"BackspaceMidLineInInsert", T("abcd") + kLeft + kIns + kBackspace + T("X"), "abXd",
                 0},
        EditCase{"BackspaceKeepsInsertMode",
                 T("abcd") + kHome + kIns + kRight + kIns + kBackspace + T("XY"), "XYbcd", 0},
        EditCase{"BackspaceAtTheStartDeletesTheCharacterUnderIt",
                 T("abc") + kHome + kBackspace + T("X"), "Xc", 0},
        EditCase{"CtrlHIsBackspace", T("abc") + Ctrl('H'), "ab", 0},
        EditCase{"BackspaceOnAnEmptyLine", Keys{kBackspace} + T("a"), "a", 0},
        EditCase{"DelDeletesUnderTheCursor", T("abc") + kHome + kDel, "bc", 0},
        EditCase{"DelAtTheEndDoesNothing", T("abc") + kDel, "abc", 0},
        EditCase{"CtrlEndDeletesToTheEnd", T("abcdef") + kHome + kRight + kRight + kCtrlEnd, "ab",
                 0},
        EditCase{"CtrlEIsCtrlEnd", T("abcdef") + kHome + Ctrl('E') + T("x"), "x", 0},
        EditCase{"EscErasesTheLine", T("abc") + kEsc + T("d"), "d", 0},
        EditCase{"CtrlUIsEsc", T("abc") + Ctrl('U') + T("d"), "d", 0},
        EditCase{"RightAtTheEndEntersABlank", T("ab") + kRight + T("c"), "ab c", 0},
        EditCase{"CtrlBackslashIsRight", T("ab") + kHome + Ordinary(28) + T("X"), "aX", 0},
        EditCase{"CtrlBracketIsLeft", T("ab") + Ordinary(29) + T("X"), "aX", 0},
        EditCase{"LeftAtTheStartDoesNothing", T("ab") + kHome + kLeft + T("X"), "Xb", 0},
        EditCase{"CtrlKIsHomeCtrlNIsEnd", T("ab") + Ctrl('K') + T("X") + Ctrl('N') + T("Y"), "XbY",
                 0},
        EditCase{"EndGoesToTheEnd", T("ab") + kHome + kEnd + T("c"), "abc", 0},
        EditCase{"CtrlLeftToTheWordBefore", T("one two  three") + kCtrlLeft + T("X"),
                 "one two  Xhree", 0},
        EditCase{"CtrlLeftTwice", T("one two  three") + kCtrlLeft + kCtrlLeft + T("X"),
                 "one Xwo  three", 0},
        EditCase{"CtrlLeftFromInsideAWord", T("one two") + kLeft + kCtrlLeft + T("X"), "one Xwo",
                 0},
        EditCase{"CtrlBIsCtrlLeft", T("one two") + Ctrl('B') + T("X"), "one Xwo", 0},
        EditCase{"CtrlLeftWithNoWordBeforeGoesToTheStart",
                 T("  ab") + kHome + kRight + kCtrlLeft + T("X"), "X ab", 0},
        EditCase{"CtrlRightToTheNextWord", T("one two") + kHome + kCtrlRight + T("X"), "one Xwo",
                 0},
        EditCase{"CtrlFIsCtrlRight", T("one two") + kHome + Ctrl('F') + T("X"), "one Xwo", 0},
        EditCase{"PunctuationSeparatesWords", T("a.b-c") + kHome + kCtrlRight + kCtrlRight + T("X"),
                 "a.b-X", 0},
        EditCase{"CtrlRightWithNoNextWordGoesToTheEnd", T("ab  ") + kHome + kCtrlRight + T("X"),
                 "ab  X", 0},
        EditCase{"CtrlLeftEndsInsertMode", T("one two") + kIns + kCtrlLeft + T("X"), "one Xwo", 0},
        EditCase{"TabToTheNextMultipleOf8", T("ab") + kTab + T("c"), "ab      c", 0},
        EditCase{"TabAtTheStartIs8Blanks", Keys{kTab} + T("c"), "        c", 0},
        EditCase{"TabAt8Is8Blanks", T("12345678") + kTab + T("c"), "12345678        c", 0},
        EditCase{"CtrlIIsTab", T("abcdefg") + Ctrl('I') + T("c"), "abcdefg c", 0},
        EditCase{"TabOverwritesInOverwriteMode", T("abcdefghij") + kHome + kTab, "        ij", 0},
        EditCase{"TabInsertsInInsertMode", T("ab") + kHome + kIns + kTab, "        ab", 0},
        EditCase{"ControlCodesThatAreEntered",
                 Keys{Ordinary(1), Ordinary(4), Ordinary(15), Ordinary(16), Ordinary(17),
                      Ordinary(19), Ordinary(22), Ordinary(23), Ordinary(24), Ordinary(25)},
                 "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19", 0},
        EditCase{"HighCodesAreCharacters", Keys{Ordinary(130), Ordinary(255), Ordinary(127)},
                 "\x82\xff\x7f", 0},
        // Typed glyphs below 32 are characters, never editing keys: stored
        // as their codes, except 10, 13 and 26, refused with a beep each.
        EditCase{"GlyphsAreEnteredAsTheirCodes",
                 T("a") + Glyph(1) + Glyph(3) + Glyph(8) + Glyph(9) + Glyph(21) + Glyph(27) +
                     Glyph(7) + Glyph(20) + Glyph(31),
                 "a\x01\x03\x08\x09\x15\x1b\x07\x14\x1f", 0},
        EditCase{"GlyphsThatWouldSplitOrEndTheFileAreRefused",
                 T("ab") + Glyph(10) + Glyph(13) + Glyph(26) + T("c"), "abc", 3},
        EditCase{"CtrlJIsNoCharacter", T("ab") + Ordinary(10) + T("c"), "abc", 0},
        EditCase{"CtrlZIsRefusedWithABeep", T("a") + Ordinary(26) + T("b"), "ab", 1},
        EditCase{"BeepingKeys",
                 T("ab") + Extended(scan::kUp) + Extended(scan::kDown) + Extended(scan::kPgUp) +
                     Extended(scan::kPgDn) + Extended(scan::kCtrlHome) + Extended(scan::kCtrlPgUp) +
                     Extended(scan::kCtrlPgDn) + Extended(scan::kShiftTab) +
                     Extended(scan::kShiftF1) + Extended(scan::kCtrlF1 + 4) +
                     Extended(scan::kAltF1 + 2) + Extended(16) /* Alt-Q */ +
                     Extended(120) /* Alt-1 */ + Ctrl('G') + Ctrl('L'),
                 "ab", 15},
        EditCase{"UnlistedKeysBeep", T("ab") + Ctrl('T') + Ordinary(30) + Ordinary(31), "ab", 3},
        EditCase{"FunctionKeysDoNothing",
                 T("ab") + Extended(scan::kF1) + Extended(scan::kF1 + 4) + Extended(scan::kF11) +
                     Extended(scan::kF12),
                 "ab", 0},
        EditCase{"ABeepChangesNotTheMode", T("ab") + kHome + kIns + Extended(scan::kUp) + T("X"),
                 "Xab", 1},
        EditCase{"FunctionKeysChangeNotTheMode",
                 T("ab") + kHome + kIns + Extended(scan::kF1) + T("X"), "Xab", 0}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return info.param.name; });

// What a terminal sends, read by read, through the key decoder: Esc and a
// digit in one read are what it sends for Alt with the digit, a beep that
// leaves the line as it is; an Esc alone, and the digit later, erase the
// line and enter the digit.
struct TerminalCase {
  const char* name;
  std::vector<std::string_view> reads;  // "" for a quiet spell
  std::string line;
  int beeps;
};

class LineInputFromTheTerminal : public LineInputTest,
                                 public ::testing::WithParamInterface<TerminalCase> {};

// The decoder runs to the end before the input starts, so a pause in a case is one for the decoder
// only; the input sees just the bursts that came of it.
TEST_P(LineInputFromTheTerminal, EscAndADigit) {
  const TerminalCase& c = GetParam();
  KeyDecoder decoder("xterm-256color", true);
  for (std::string_view read : c.reads) {
    std::vector<KeyEvent> events;
    // A read has bytes, so the empty string is free to stand for the quiet spell.
    if (read.empty()) {
      decoder.Quiet(events);
    } else {
      decoder.Read(read, events);
    }
    Keys keys;
    // Takes the key of the event whatever its kind, so the cases may hold plain keys only: a paste
    // or a refused character has no key of its own here.
    for (const KeyEvent& e : events) keys.push_back(e.key);
    // An Esc that ends its read gives no event yet, and then there is no burst to queue; it comes
    // in a later burst, with the digit or after the quiet spell.
    if (!keys.empty()) keyboard.Burst(keys);
  }
  LineInputResult result = InputLine(console);
  EXPECT_EQ(result.line, c.line);
  EXPECT_EQ(speaker.beeps, c.beeps);
  // The blanks up to column 30 show that Esc took "abc" off the screen and not only out of the
  // line. A case's line must be 4 characters at most, as the unsigned count of blanks would wrap
  // round otherwise.
  EXPECT_EQ(Cells(6, 27, 30), c.line + std::string(4 - c.line.size(), ' '));
}

// In the first case the beep is for Alt-1 and the text stays. In the other two the Esc is a key of
// its own, so "abc" goes and the digit is typed into an empty line, with no beep.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineInputFromTheTerminal,
    ::testing::Values(
        TerminalCase{"TogetherAreAltAndTheDigit",
                     {"abc",
                      "\x1b"
                      "1",
                      "\r"},
                     "abc",
                     1},
        TerminalCase{"EscThenTheDigitInTheNextRead", {"abc", "\x1b", "1", "\r"}, "1", 0},
        TerminalCase{"EscThenTheDigitAfterAPause", {"abc", "\x1b", "", "0\r"}, "0", 0}),
    [](const ::testing::TestParamInfo<TerminalCase>& info) { return info.param.name; });

// The last two letters differ from the rest to show which one is lost: y is the 255th character
// and stays, z is the 256th and is refused, and does not take the place of y.
TEST_F(LineInputTest, TheLineHoldsAt255Characters) {
  std::string typed(256, 'x');
  typed[254] = 'y';
  typed[255] = 'z';
  LineInputResult result = Input(T(typed) + kEnter);
  EXPECT_EQ(result.line, typed.substr(0, 255));
  EXPECT_EQ(speaker.beeps, 1);
}

// A paste longer than the line, with Enter, in one burst: the input ends
// without a beep for each refused character; one beep follows at the next
// wait.
TEST_F(LineInputTest, TheRefusedKeysOfABurstGiveOneBeepAtTheNextWait) {
  std::string typed(300, 'p');
  // All 301 keys wait at once, so the input has no wait between the 45 refused characters and
  // Enter at which it could beep.
  keyboard.Burst(T(typed) + kEnter);
  LineInputResult result = InputLine(console);
  EXPECT_EQ(result.line, typed.substr(0, 255));
  EXPECT_EQ(speaker.beeps, 0);
  // The script is empty and the read throws, but the wait before it comes first and sounds the one
  // beep that was due.
  EXPECT_THROW(keyboard.PollKey(), ScriptExhausted);
  EXPECT_EQ(speaker.beeps, 1);
}

TEST_F(LineInputTest, AFullLineCanStillBeOverwrittenButNotInsertedInto) {
  LineInputResult result =
      Input(T(std::string(255, 'x')) + kRight + kHome + T("A") + kIns + T("B") + kEnter);
  EXPECT_EQ(result.line, "A" + std::string(254, 'x'));
  EXPECT_EQ(speaker.beeps, 2);  // Right at the end and the inserted B
}

// The next multiple of 8 after 250 is 256, so the tab wants six blanks. Five fit up to 255 and the
// sixth is refused with the one beep.
TEST_F(LineInputTest, TabStopsAtTheLimit) {
  LineInputResult result = Input(T(std::string(250, 'x')) + kTab + kEnter);
  EXPECT_EQ(result.line, std::string(250, 'x') + "     ");
  EXPECT_EQ(speaker.beeps, 1);
}

TEST_F(LineInputTest, TheCursorShapeFollowsTheMode) {
  // No Enter follows, so the input is still waiting when the script runs out and the cursor can be
  // seen as it is in the middle of the line.
  EXPECT_THROW(Input(T("ab") + kIns), ScriptExhausted);  // waits in insert mode
  EXPECT_TRUE(screen.cursor().visible);
  EXPECT_EQ(screen.cursor().startLine, 4);
  EXPECT_EQ(screen.cursor().stopLine, 7);
  EXPECT_EQ(screen.cursor().col, 29);
}

TEST_F(LineInputTest, OverwriteModeWaitsWithTheShapeSetBefore) {
  screen.MoveCursor(6, 27, 0, 1, 7);  // hidden before the input
  // The second Ins goes back to overwrite mode, and Left moves from column 29 to 28.
  EXPECT_THROW(Input(T("ab") + kIns + kIns + kLeft), ScriptExhausted);
  EXPECT_TRUE(screen.cursor().visible);
  EXPECT_EQ(screen.cursor().startLine, 1);
  EXPECT_EQ(screen.cursor().stopLine, 7);
  EXPECT_EQ(screen.cursor().col, 28);
}

// Enter comes while insert mode is on, so the shape 4 to 7 has to give way to the one from before
// the input.
TEST_F(LineInputTest, EnterWritesALineEndAndGivesTheCursorBackItsShape) {
  LineInputResult result = Input(T("ab") + kIns + kEnter);
  EXPECT_EQ(result.line, "ab");
  EXPECT_EQ(screen.cursor().row, 7);
  EXPECT_EQ(screen.cursor().col, 1);
  EXPECT_EQ(screen.cursor().startLine, 1);
  EXPECT_EQ(screen.cursor().stopLine, 7);
}

TEST_F(LineInputTest, DeletedCellsAreBlankedAndWhatFollowedStays) {
  // Fills columns 27 to 46. The six typed letters cover the first six of these cells, and the
  // other fourteen are not part of the line.
  screen.WriteText(std::string(20, 'o'));  // an old description after the start
  screen.MoveCursor(6, 27);
  LineInputResult result = Input(T("abcdef") + kHome + kDel + kDel + kEnter);
  EXPECT_EQ(result.line, "cdef");
  // The two deletions move "cdef" to the left and leave two blanks at columns 31 and 32; the old
  // text after them is neither moved nor erased.
  EXPECT_EQ(Cells(6, 27, 46), "cdef  " + std::string(14, 'o'));
  EXPECT_EQ(testing::ColourRuns(screen, 6, 27, 46), "0/7*20");
}

// The 60 characters take 54 cells on row 6 and 6 on row 7, so Esc has to blank cells on both rows,
// not just on the one with the cursor.
TEST_F(LineInputTest, EscBlanksTheWholeLine) {
  LineInputResult result = Input(T(std::string(60, 'e')) + kEsc + T("n") + kEnter);
  EXPECT_EQ(result.line, "n");
  EXPECT_EQ(Cells(6, 27, 80), "n" + std::string(53, ' '));
  EXPECT_EQ(Cells(7, 1, 6), std::string(6, ' '));
}

TEST_F(LineInputTest, TheLineWrapsPastColumn80) {
  std::string typed;
  // Changing letters make a cell that is lost or written twice at the wrap show up, which a run of
  // one letter would hide.
  for (int i = 0; i < 60; ++i) typed += static_cast<char>('A' + i % 26);
  LineInputResult result = Input(T(typed) + kEnter);
  EXPECT_EQ(result.line, typed);
  EXPECT_EQ(Cells(6, 27, 80), typed.substr(0, 54));
  EXPECT_EQ(Cells(7, 1, 6), typed.substr(54));
  EXPECT_EQ(screen.cursor().row, 8);  // the line end after row 7
}

// Before the insertion b stands in column 80 and c in column 1 of the next row. X moves all by one
// cell, so b crosses to row 7 and c goes to column 2.
TEST_F(LineInputTest, InsertingNearTheEndOfARowPushesTheTailOntoTheNextRow) {
  LineInputResult result = Input(T(std::string(53, 'a') + "bc") + kHome + kIns + T("X") + kEnter);
  EXPECT_EQ(result.line, "X" + std::string(53, 'a') + "bc");
  EXPECT_EQ(Cells(6, 27, 80), "X" + std::string(53, 'a'));
  EXPECT_EQ(Cells(7, 1, 3), "bc ");
}

// With 54 characters the row is full, but the cursor waits on column 80; it goes to the next row
// only when something more is written.
TEST_F(LineInputTest, AFullRowEndsWithTheCursorOnItsLastCell) {
  EXPECT_THROW(Input(T(std::string(54, 'a'))), ScriptExhausted);
  EXPECT_EQ(screen.cursor().row, 6);
  EXPECT_EQ(screen.cursor().col, 80);
}

// Enter's line end goes from the full row 6 to row 7. Had the wrap been made already, the cursor
// would end on row 8 with an empty row between.
TEST_F(LineInputTest, EnterAfterAFullRowGoesToTheRowBelow) {
  LineInputResult result = Input(T(std::string(54, 'a')) + kEnter);
  EXPECT_EQ(result.line.size(), 54u);
  EXPECT_EQ(screen.cursor().row, 7);
  EXPECT_EQ(screen.cursor().col, 1);
  EXPECT_EQ(Cells(7, 1, 1), " ");
}

// Past column 80 of row 24 the rows 1 to 24 scroll; later edits find the
// line where it went.
TEST_F(LineInputTest, WrappingOnRow24ScrollsAndTheEchoFollows) {
  // Text on row 1 is there to be lost: it shows that the scroll begins at the top row.
  screen.MoveCursor(1, 1);
  screen.WriteText("TOP");
  screen.MoveCursor(24, 70);
  // From column 70 the row holds 11 characters, so "0123456789A" stays and "BCDE" wraps, which
  // scrolls the start of the line up to row 23. Home and Del must then work on row 23, and End and
  // Backspace on row 24. Without following the scroll they would change the wrong cells.
  LineInputResult result =
      Input(T("0123456789ABCDE") + kHome + kDel + kEnd + kBackspace + T("xy") + kEnter);
  EXPECT_EQ(result.line, "123456789ABCDxy");
  EXPECT_EQ(Cells(1, 1, 3), "   ");  // scrolled away
  // The wrap scrolled once, Enter's line end from row 24 once more.
  EXPECT_EQ(Cells(22, 70, 80), "123456789AB");
  EXPECT_EQ(Cells(23, 1, 5), "CDxy ");
  EXPECT_EQ(Cells(24, 1, 80), std::string(80, ' '));
  EXPECT_EQ(screen.cursor().row, 24);
  EXPECT_EQ(screen.cursor().col, 1);
}

TEST_F(LineInputTest, EnterOnRow24ScrollsRows1To24) {
  // Text in the row above the input shows that the scroll moves what is there by one row, not just
  // the line typed.
  screen.MoveCursor(23, 1);
  screen.WriteText("above");
  screen.MoveCursor(24, 1);
  LineInputResult result = Input(T("abc") + kEnter);
  EXPECT_EQ(result.line, "abc");
  EXPECT_EQ(Cells(22, 1, 5), "above");
  EXPECT_EQ(Cells(23, 1, 3), "abc");
  EXPECT_EQ(Cells(24, 1, 3), "   ");
  // The row that scrolls in takes the current colours over its full 80 columns, not only blanks.
  EXPECT_EQ(testing::ColourRuns(screen, 24), "0/7*80");
}

// Home puts the cursor back on the a before Ctrl-C, so "*Break*" has to be written after the end
// of the text and not at the cursor. The text typed so far is still returned, and c and Enter,
// which were already waiting, are gone.
TEST_F(LineInputTest, CtrlCWritesBreakAfterTheTextAndDiscardsTheWaitingKeys) {
  keyboard.PressNow(Ordinary('a'));
  keyboard.PressNow(Ordinary('b'));
  keyboard.PressNow(kHome);
  keyboard.PressNow(Ordinary(3));
  keyboard.PressNow(Ordinary('c'));
  keyboard.PressNow(kEnter);
  LineInputResult result = InputLine(console);
  EXPECT_TRUE(result.broken);
  EXPECT_EQ(result.line, "ab");
  EXPECT_EQ(Cells(6, 27, 36), "ab*Break* ");
  EXPECT_FALSE(keyboard.HasKey());
}

// The 52 characters end at column 78, so two characters of "*Break*" fit on row 6 and the other
// five go to row 7.
TEST_F(LineInputTest, BreakWrapsLikeTheEcho) {
  LineInputResult result = Input(T(std::string(52, 'a')) + Ordinary(3));
  EXPECT_TRUE(result.broken);
  EXPECT_EQ(Cells(6, 79, 80), "*B");
  EXPECT_EQ(Cells(7, 1, 6), "reak* ");
}

// A prompt on row 25: it opens with a text and the cursor at its end; Enter
// writes no line end (which would scroll the screen from row 25); Esc and
// Ctrl-C close it without a line and without "*Break*".
struct PromptCase {
  const char* name;
  Keys keys;
  // Holds the text at the moment of closing, also for a cancelled prompt: Esc after "oldxy" still
  // returns "oldxy". Only the cancelled flag tells the two endings apart.
  Text line;
  bool cancelled;
};

class PromptInput : public LineInputTest, public ::testing::WithParamInterface<PromptCase> {};

// Ctrl-C in a prompt sets cancelled and leaves broken false, unlike in the plain input, where it
// sets broken.
TEST_P(PromptInput, TakesAShortLineOnItsRow) {
  const PromptCase& c = GetParam();
  screen.MoveCursor(24, 1);
  // A line end written from row 25 would scroll this text away from row 24, so finding it there
  // shows that none was written.
  screen.WriteText("above");
  screen.MoveCursor(25, 7, 1);
  LineInputOptions options;
  options.maxLength = 10;
  options.initial = "old";
  options.prompt = true;
  for (PcKey key : c.keys) keyboard.OnWait(key);
  LineInputResult result = InputLine(console, options);
  EXPECT_EQ(result.line, c.line);
  EXPECT_EQ(result.cancelled, c.cancelled);
  EXPECT_FALSE(result.broken);
  EXPECT_EQ(Cells(24, 1, 5), "above");  // nothing scrolled
  EXPECT_EQ(screen.cursor().row, 25);
  // After "oldxy" at columns 7 to 11 a "*Break*" would take columns 12 to 18, so the range reaches
  // just far enough to find it.
  EXPECT_EQ(Cells(25, 7, 18).find("*Break*"), std::string::npos);
}

// The first text counts towards the limit of 10: "old" leaves room for seven characters, so h, i
// and j are refused. In EditedFromHome Del takes the o and insert mode puts b before "ld".
INSTANTIATE_TEST_SUITE_P(
    Cases, PromptInput,
    ::testing::Values(
        PromptCase{"EnterTakesTheFirstText", {kEnter}, "old", false},
        PromptCase{"TypedAfterTheFirstText", T("er") + kEnter, "older", false},
        PromptCase{"EditedFromHome", Keys{kHome, kDel, kIns} + T("b") + kEnter, "bld", false},
        PromptCase{"LongerThanItsRoomIsRefused", T("abcdefghij") + kEnter, "oldabcdefg", false},
        PromptCase{"EscClosesIt", T("xy") + kEsc, "oldxy", true},
        PromptCase{"CtrlCClosesIt", T("xy") + Ordinary(3) + T("z"), "oldxy", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineInputTest, APromptClosesAtAnF10PressAndLeavesItForItsHandler) {
  traps.SetHandler(TrapKey::kF10, [] {});
  // The trap has to be on for F10 to count as a trapped press; as a plain function key the input
  // would pass over it.
  traps.SetState(TrapKey::kF10, TrapState::kOn);
  screen.MoveCursor(25, 7, 1);
  LineInputOptions options;
  options.prompt = true;
  for (PcKey key : T("ab") + Extended(scan::kF10) + T("c") + kEnter) keyboard.OnWait(key);
  LineInputResult result = InputLine(console, options);
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(result.line, "ab");
  // The prompt ends without using up the press, so it is still due when the caller goes on and the
  // handler can start; c and Enter after it did not get into the line.
  EXPECT_TRUE(traps.pending(TrapKey::kF10));
}

}  // namespace
}  // namespace dov
