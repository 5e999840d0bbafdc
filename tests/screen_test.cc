/*
 * Pins down how the text screen of 25 rows and 80 columns reacts to writes, line ends, cursor
 * moves, colours and clearing. Each test starts from a new Screen, drives it through its public
 * calls and reads the cells and cursor back. Much of it turns on the pending state: a character in
 * column 80 leaves the cursor there, and only the next character or line end moves it on. Rows 1
 * to 24 scroll while row 25 stays in place, so the scroll tests first give each row its own letter
 * with FillRows and then look where the letters went.
 */
#include "platform/pc/screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/pc/dos_error.h"

namespace dov {
namespace {

// Gives the raw character codes, one byte for each of the 80 cells, so a stored zero stays a zero
// byte and colours are ignored.
std::string RowText(const Screen& s, int row) {
  std::string out;
  for (int col = 1; col <= Screen::kCols; ++col) out += static_cast<char>(s.At(row, col).code);
  return out;
}

// Cursor position as (row, col, pastEnd).
struct Pos {
  int row;
  int col;
  // Set once a character has been written in column 80; the column stays 80 until the next
  // character goes to the following row.
  bool pastEnd;
  bool operator==(const Pos&) const = default;
};
Pos Where(const Screen& s) { return {s.cursor().row, s.cursor().col, s.cursor().pastEnd}; }
// Lets a failed EXPECT_EQ print the position as, for example, (1,80,past).
std::ostream& operator<<(std::ostream& os, const Pos& p) {
  return os << "(" << p.row << "," << p.col << (p.pastEnd ? ",past" : "") << ")";
}

// Each row filled with its own letter, so that a scroll shows.
void FillRows(Screen& s) {
  // Row 1 gets 'A' and row 24 'X', 80 of each. Row 25 gets only 79 of 'Y', so its last cell stays
  // blank, and ExpectScrolledOnce counts on that.
  for (int row = 1; row <= Screen::kRows; ++row) {
    // Also clears the pending state left by the 80 letters of the row before.
    s.MoveCursor(row, 1);
    s.WriteText(std::string(row == 25 ? 79 : 80, static_cast<char>('A' + row - 1)));
  }
}

TEST(ScreenTest, StartsBlankLightGreyOnBlack) {
  Screen s;
  EXPECT_EQ(s.At(1, 1), (Cell{32, 7, 0, false}));
  EXPECT_EQ(s.At(25, 80), (Cell{32, 7, 0, false}));
  EXPECT_EQ(Where(s), (Pos{1, 1, false}));
}

TEST(ScreenTest, WritesAtCursorInCurrentColours) {
  Screen s;
  s.SetColors(14, 12);
  s.MoveCursor(5, 10);
  s.WriteText("ab");
  // A Cell lists code, foreground, background and blink. Background 12 reaches the cell as 12 - 8
  // = 4.
  EXPECT_EQ(s.At(5, 10), (Cell{'a', 14, 4, false}));
  EXPECT_EQ(s.At(5, 11), (Cell{'b', 14, 4, false}));
  EXPECT_EQ(s.At(5, 12), (Cell{32, 7, 0, false}));
  EXPECT_EQ(Where(s), (Pos{5, 12, false}));
}

TEST(ScreenTest, ColourRules) {
  Screen s;
  s.SetColors(16 + 14, 9);  // blinking yellow on light blue
  s.WriteText("x");
  // Foreground 30 is split in the cell into colour 14 and blink for the 16, and background 9
  // becomes 1; the getters below still return 30 and 9.
  EXPECT_EQ(s.At(1, 1), (Cell{'x', 14, 1, true}));
  EXPECT_EQ(s.foreground(), 30);
  EXPECT_EQ(s.background(), 9);
  s.SetColors(15, 12);
  s.WriteText("y");
  EXPECT_EQ(s.At(1, 2), (Cell{'y', 15, 4, false}));
}

TEST(ScreenTest, ControlCodesAreStoredAsCharacters) {
  Screen s;
  // The length is given because the text holds a zero byte, at which a plain literal would end.
  s.WriteText(std::string("\r\n\x07\x00", 4));
  EXPECT_EQ(s.At(1, 1).code, 13);
  EXPECT_EQ(s.At(1, 2).code, 10);
  EXPECT_EQ(s.At(1, 3).code, 7);
  EXPECT_EQ(s.At(1, 4).code, 0);
  EXPECT_EQ(Where(s), (Pos{1, 5, false}));
}

TEST(ScreenTest, ReadScreenCharShowsZeroAsBlank) {
  Screen s;
  s.WriteText(std::string("\xcd\x00", 2));
  EXPECT_EQ(s.ReadScreenChar(1, 1), 205);
  // The cell holds code 0, yet it reads as 32, the same as the cell after it that was never
  // written.
  EXPECT_EQ(s.ReadScreenChar(1, 2), 32);
  EXPECT_EQ(s.ReadScreenChar(1, 3), 32);
}

TEST(ScreenTest, TextLongerThanRoomStartsOnNextRow) {
  Screen s;
  s.MoveCursor(4, 26);
  s.WriteText(std::string(56, 'd'));  // 55 cells left from column 26
  EXPECT_EQ(RowText(s, 4), std::string(80, ' '));
  // The text moves down whole instead of being split: row 4 stays blank, and 56 cells from column
  // 1 leave the cursor in column 57.
  EXPECT_EQ(RowText(s, 5), std::string(56, 'd') + std::string(24, ' '));
  EXPECT_EQ(Where(s), (Pos{5, 57, false}));
}

TEST(ScreenTest, TextThatFitsExactlyStaysOnRow) {
  Screen s;
  s.MoveCursor(4, 26);
  s.WriteText(std::string(55, 'd'));
  EXPECT_EQ(RowText(s, 4), std::string(25, ' ') + std::string(55, 'd'));
  EXPECT_EQ(Where(s), (Pos{4, 80, true}));
}

TEST(ScreenTest, LongTextFromColumnOneWraps) {
  Screen s;
  s.MoveCursor(3, 1);
  // No row can hold 82 characters, so starting on the next row would not help; the text fills row
  // 3 and its last two go to row 4.
  s.WriteText(std::string(80, 'a') + "bc");
  EXPECT_EQ(RowText(s, 3), std::string(80, 'a'));
  EXPECT_EQ(s.At(4, 1).code, 'b');
  EXPECT_EQ(s.At(4, 2).code, 'c');
  EXPECT_EQ(Where(s), (Pos{4, 3, false}));
}

// A line end or a wrap on row 24 or 25: rows 1-24 move up, row 24 is blank in
// the current colours, row 25 stays, the cursor is at row 24 column 1.
// Rows 1 to 22 are checked here, rows 23 and 24 by each test.
void ExpectScrolledOnce(const Screen& s) {
  // After one scroll a row shows the letter of the row below it: 'A' + 1 is 'B' on row 1. The
  // screen must have been filled by FillRows beforehand.
  for (int row = 1; row <= 22; ++row) {
    EXPECT_EQ(RowText(s, row), std::string(80, static_cast<char>('A' + row))) << "row " << row;
  }
  EXPECT_EQ(RowText(s, 25), std::string(79, 'Y') + " ");
}

// A write on a screen (filled first with rows of letters, or blank), and
// what it must leave: rows, characters, whole cells, the cursor, and whether
// rows 1 to 24 moved up once.
struct WriteCase {
  const char* name;
  // Fills the screen with FillRows before the write; scrolledOnce needs it.
  bool filled;
  std::function<void(Screen&)> write;
  std::vector<std::pair<int, std::string>> rows;
  std::vector<std::tuple<int, int, char>> codes;
  std::vector<std::tuple<int, int, Cell>> cells;
  // Left empty when the case does not check the cursor.
  std::optional<Pos> where;
  // False only means that ExpectScrolledOnce is not run. The last case does scroll, but it
  // overwrites row 25, which that check expects unchanged.
  bool scrolledOnce;
};

TEST(ScreenTest, WritesWrapPendAndScrollAsTheScreenDoes) {
  const std::string a80(80, 'A'), b80(80, 'B'), x80(80, 'X'), blank80(80, ' ');
  const WriteCase cases[] = {
      {"a title line of 80 fills row 1 and leaves the cursor pending",
       true,
       [](Screen& s) {
         s.SetColors(14, 12);
         s.MoveCursor(1, 1);
         s.WriteText(std::string(80, 'T'));
       },
       {{1, std::string(80, 'T')}, {2, b80}},
       {},
       {},
       Pos{1, 80, true},
       false},
      {"a character in column 80 leaves the cursor pending",
       false,
       [](Screen& s) {
         s.MoveCursor(1, 80);
         s.WriteText("x");
       },
       {},
       {},
       {},
       Pos{1, 80, true},
       false},
      {"a pending character goes to the next row",
       false,
       [](Screen& s) {
         s.MoveCursor(1, 80);
         s.WriteText("x");
         s.WriteText("y");
       },
       {},
       {{2, 1, 'y'}},
       {},
       Pos{2, 2, false},
       false},
      {"a longer text after a pending character goes to the next row once",
       false,
       [](Screen& s) {
         s.MoveCursor(1, 80);
         s.WriteText("x");
         // Two characters do not fit in the row where the cursor is pending either. Row 3 must
         // stay blank, which shows that the two reasons to move down count as one.
         s.WriteText("yz");
       },
       {{3, blank80}},
       {{2, 1, 'y'}, {2, 2, 'z'}},
       {},
       std::nullopt,
       false},
      {"a line written on row 23 ends on row 24 without a scroll",
       true,
       [](Screen& s) {
         // The blanks cover columns 2 to 79, so the 'W' in columns 1 and 80 remains.
         s.MoveCursor(23, 2);
         s.WriteLine(std::string(78, ' '));
       },
       {{1, a80}, {23, "W" + std::string(78, ' ') + "W"}},
       {},
       {},
       Pos{24, 1, false},
       false},
      {"an empty line is only a line end",
       false,
       [](Screen& s) {
         s.MoveCursor(7, 4);
         s.WriteLine("");
       },
       {},
       {},
       {},
       Pos{8, 1, false},
       false},
      {"a line end on row 24 scrolls, the new row in the current colours",
       true,
       [](Screen& s) {
         s.SetColors(14, 1);
         s.MoveCursor(24, 5);
         s.WriteLine("");
       },
       {{23, x80}, {24, blank80}},
       {},
       {{24, 1, Cell{32, 14, 1, false}}},
       Pos{24, 1, false},
       true},
      {"a line end on row 25 scrolls the rows above it",
       true,
       [](Screen& s) {
         // Row 25 keeps its text, and the cursor goes up to the new blank row 24 instead of
         // staying below it.
         s.MoveCursor(25, 3);
         s.WriteLine("");
       },
       {{23, x80}, {24, blank80}},
       {},
       {},
       Pos{24, 1, false},
       true},
      {"a status text of 80 fills row 25 without a scroll",
       true,
       [](Screen& s) {
         s.MoveCursor(25, 1);
         s.WriteText(std::string(80, 's'));
       },
       {{1, a80}, {25, std::string(80, 's')}},
       {},
       {},
       Pos{25, 80, true},
       false},
      {"a status text longer than 80 scrolls and goes on at row 24",
       true,
       [](Screen& s) {
         s.SetColors(14, 12);
         s.MoveCursor(25, 1);
         // Of 82 characters, 80 fill row 25 and two go to row 24 after the scroll. Cell 3 of that
         // row was blanked by the scroll in 14 on 12 - 8 = 4.
         s.WriteText(std::string(80, 's') + "tu");
       },
       {{1, b80}, {23, x80}, {24, "tu" + std::string(78, ' ')}, {25, std::string(80, 's')}},
       {},
       {{24, 3, Cell{32, 14, 4, false}}},
       Pos{24, 3, false},
       false},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s;
    if (c.filled) FillRows(s);
    c.write(s);
    if (c.scrolledOnce) ExpectScrolledOnce(s);
    for (const auto& [row, text] : c.rows) EXPECT_EQ(RowText(s, row), text) << "row " << row;
    for (const auto& [row, col, code] : c.codes) {
      // char may be signed, so the cast makes both sides the same unsigned code.
      EXPECT_EQ(s.At(row, col).code, static_cast<std::uint8_t>(code)) << row << "," << col;
    }
    for (const auto& [row, col, cell] : c.cells)
      EXPECT_EQ(s.At(row, col), cell) << row << "," << col;
    if (c.where) {
      EXPECT_EQ(Where(s), *c.where);
    }
  }
}

TEST(ScreenTest, FrameSideRowsEndInColumnEightyThenLineEnd) {
  Screen s;
  for (int y = 3; y <= 23; ++y) {
    s.MoveCursor(y, 1);
    s.SetColors(7, 9);
    s.WriteText("\xba");
    s.SetColors(0, 7);
    s.WriteText(std::string(78, ' '));
    s.SetColors(7, 9);
    // The side character in column 80 leaves the cursor pending; the line end that follows must
    // move it down one row, not two. From row 23 it reaches row 24, which needs no scroll.
    s.WriteLine("\xba");
    ASSERT_EQ(Where(s), (Pos{y + 1, 1, false})) << "row " << y;
  }
  EXPECT_EQ(s.At(3, 1), (Cell{186, 7, 1, false}));
  EXPECT_EQ(s.At(3, 2), (Cell{32, 0, 7, false}));
  EXPECT_EQ(s.At(23, 80), (Cell{186, 7, 1, false}));
  EXPECT_EQ(RowText(s, 1), std::string(80, ' '));  // nothing scrolled
}

TEST(ScreenTest, TypingOnRow24PastColumn80Scrolls) {
  Screen s;
  FillRows(s);
  s.MoveCursor(24, 79);
  // Written one at a time, 'p' and 'q' take columns 79 and 80, and 'r' finds the cursor pending,
  // scrolls and lands in column 1 of row 24.
  for (char ch : std::string("pqr")) s.WriteText(std::string(1, ch));
  ExpectScrolledOnce(s);
  EXPECT_EQ(RowText(s, 23), std::string(78, 'X') + "pq");
  EXPECT_EQ(RowText(s, 24), "r" + std::string(79, ' '));
  EXPECT_EQ(Where(s), (Pos{24, 2, false}));
}

TEST(ScreenTest, PendingLineEndOnRow24ScrollsOnce) {
  Screen s;
  FillRows(s);
  s.MoveCursor(24, 80);
  // The pending state and the line end together cause a single scroll; a second would move the 'z'
  // from row 23 to row 22.
  s.WriteLine("z");
  ExpectScrolledOnce(s);
  EXPECT_EQ(RowText(s, 23), std::string(79, 'X') + "z");
  EXPECT_EQ(RowText(s, 24), std::string(80, ' '));
  EXPECT_EQ(Where(s), (Pos{24, 1, false}));
}

TEST(ScreenTest, MoveCursorClearsPendingAndKeepsOmittedValues) {
  Screen s;
  s.MoveCursor(2, 3, 0, 1, 7);
  s.MoveCursor(2, 80);
  s.WriteText("x");
  ASSERT_TRUE(s.cursor().pastEnd);
  s.MoveCursor(9, 80);
  // The pending state is gone although the new column is again 80.
  EXPECT_EQ(s.cursor(), (CursorState{9, 80, false, 1, 7, false}));
  s.MoveCursor(9, 1, 1);
  EXPECT_EQ(s.cursor(), (CursorState{9, 1, true, 1, 7, false}));
}

TEST(ScreenTest, ClearScreenUsesCurrentColours) {
  Screen s;
  FillRows(s);
  s.MoveCursor(25, 80, 0);
  // Leaves the cursor hidden and pending in the last cell; clearing must send it home and drop the
  // pending state but not show it.
  s.WriteText("x");
  s.SetColors(18, 14);
  s.ClearScreen();
  for (int row : {1, 24, 25}) {
    EXPECT_EQ(RowText(s, row), std::string(80, ' '));
    // Foreground 18 is 16 + 2, so blinking 2, and background 14 gives 14 - 8 = 6.
    EXPECT_EQ(s.At(row, 80), (Cell{32, 2, 6, true}));
  }
  EXPECT_EQ(Where(s), (Pos{1, 1, false}));
  EXPECT_FALSE(s.cursor().visible);
}

TEST(ScreenTest, VersionGrowsOnEveryVisibleChange) {
  Screen s;
  std::uint64_t last = s.version();
  // Compares with the version at the previous call and then remembers the present one, so each
  // check covers only the calls since the last.
  auto grew = [&] {
    bool g = s.version() > last;
    last = s.version();
    return g;
  };
  s.WriteText("a");
  EXPECT_TRUE(grew());
  s.MoveCursor(3, 3);
  EXPECT_TRUE(grew());
  s.MoveCursor(3, 3);
  EXPECT_FALSE(grew());
  s.MoveCursor(3, 3, 0);
  EXPECT_TRUE(grew());
  s.MoveCursor(3, 3, 0, 1, 7);
  EXPECT_TRUE(grew());
  // New colours alone alter no cell and no cursor value, so the version stays.
  s.SetColors(1, 2);
  EXPECT_FALSE(grew());
  s.WriteLine("");
  EXPECT_TRUE(grew());
  s.ClearScreen();
  EXPECT_TRUE(grew());
}

TEST(ScreenTest, OutOfRangeValuesAreError5AndChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(Screen&)> call;
  };
  const Case cases[] = {
      {"row 0", [](Screen& s) { s.MoveCursor(0, 1); }},
      {"row 26", [](Screen& s) { s.MoveCursor(26, 1); }},
      {"col 0", [](Screen& s) { s.MoveCursor(1, 0); }},
      {"col 81", [](Screen& s) { s.MoveCursor(1, 81); }},
      {"visible 2", [](Screen& s) { s.MoveCursor(1, 1, 2); }},
      {"visible -1", [](Screen& s) { s.MoveCursor(1, 1, -1); }},
      {"start -1", [](Screen& s) { s.MoveCursor(1, 1, 1, -1, 7); }},
      {"start 32", [](Screen& s) { s.MoveCursor(1, 1, 1, 32, 7); }},
      {"stop 32", [](Screen& s) { s.MoveCursor(1, 1, 1, 1, 32); }},
      {"fg -1", [](Screen& s) { s.SetColors(-1, 0); }},
      {"fg 32", [](Screen& s) { s.SetColors(32, 0); }},
      {"bg -1", [](Screen& s) { s.SetColors(7, -1); }},
      {"bg 16", [](Screen& s) { s.SetColors(7, 16); }},
      {"read row 0", [](Screen& s) { s.ReadScreenChar(0, 4); }},
      {"read row 26", [](Screen& s) { s.ReadScreenChar(26, 4); }},
      {"read col 0", [](Screen& s) { s.ReadScreenChar(3, 0); }},
      {"read col 81", [](Screen& s) { s.ReadScreenChar(3, 81); }},
  };
  for (const Case& c : cases) {
    Screen s;
    // A cursor away from its starting place shows a refused move that was applied in part.
    s.MoveCursor(5, 6);
    CursorState before = s.cursor();
    try {
      c.call(s);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const DosError& e) {
      EXPECT_EQ(e.number(), err::kIllegalFunctionCall) << c.name;
    }
    EXPECT_EQ(s.cursor(), before) << c.name;
    EXPECT_EQ(s.foreground(), 7) << c.name;
    EXPECT_EQ(s.background(), 0) << c.name;
  }
}

TEST(ScreenTest, EdgesOfTheRangesAreAccepted) {
  Screen s;
  EXPECT_NO_THROW(s.SetColors(31, 15));
  EXPECT_NO_THROW(s.SetColors(0, 0));
  EXPECT_NO_THROW(s.MoveCursor(25, 80, 0, 0, 31));
  // The first cursor line may be greater than the last; only the range 0 to 31 is checked for
  // each.
  EXPECT_NO_THROW(s.MoveCursor(1, 1, 1, 31, 0));
  EXPECT_EQ(s.ReadScreenChar(25, 80), 32);
}

}  // namespace
}  // namespace dov
