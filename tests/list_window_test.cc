/*
 * Checks what the browser's list paints, cell by cell and colour by colour, on a test machine's
 * screen. FillEntries puts entries and descriptions into the program state, Start draws the frame
 * and then the list, and the tests compare rows with WindowRow or with spelled-out text. Rows 3 to
 * 23 stand for 21 consecutive entries, with a bar over description columns 26 to 79 of the
 * selected one. Tests that move the view write it into the shared state and call RedrawList again.
 */
#include "browser/list_window.h"

#include <gtest/gtest.h>

#include <string>

#include "browser/screen_frame.h"
#include "support/screen_golden.h"
#include "support/test_pc.h"

namespace dov {
namespace {

using testing::ColourRuns;
using testing::ShownRow;
using testing::TestPc;

// A row as the window paints it: frame side, blanks, text from column 4,
// description from column 26, frame side.
std::string WindowRow(const std::string& text, const std::string& description = "") {
  // Column 4 is byte 5 and column 26 is byte 27. Only 76 characters of text or 54 of description
  // fit before the right side's bytes, which replace would overwrite, so longer ones are compared
  // with spelled-out rows.
  std::string row = "║" + std::string(78, ' ') + "║";
  // "║" is three bytes in the golden text; columns 2 to 79 follow it.
  row.replace(3 + 2, text.size(), text);
  // Placed after the text, so a description wins column 26 from a text's 23rd character.
  if (!description.empty()) row.replace(3 + 24, description.size(), description);
  return row;
}

struct ListWindowTest : ::testing::Test {
  TestPc pc;
  // Both refer into pc, which therefore has to be declared, and so constructed, first.
  Screen& screen = pc.screen;
  ProgramState& state = pc.tables;

  // Entries "ENTRY01" to "ENTRYnn", entry 2 and entry 4 described.
  void FillEntries(int count) {
    for (int k = 1; k <= count; ++k) {
      std::string number = std::to_string(k);
      if (number.size() < 2) number = "0" + number;
      state.entries.entryText.slot(k) = "ENTRY" + number;
    }
    // The count is one more than the number of entries: 30 entries give 31.
    state.entries.entryCount = count + 1;
    if (count >= 2) state.entries.description.slot(2) = "  second entry";
    if (count >= 4) state.entries.description.slot(4) = "  fourth entry";
  }
  void Start() {
    state.configLines[2] = "status";
    DrawBrowserScreen(pc.console, pc.tables.configLines.StatusText(), pc.tables.view,
                      pc.tables.listPaint, pc.program);
    RedrawList(pc.screen, pc.tables.entries, pc.tables.view, pc.tables.listPaint, pc.program);
  }
};

TEST_F(ListWindowTest, StartShowsTheFirst21EntriesWithTheBarOnRow6) {
  FillEntries(30);
  Start();

  EXPECT_EQ(ShownRow(screen, 3), WindowRow("ENTRY01"));
  EXPECT_EQ(ShownRow(screen, 4), WindowRow("ENTRY02", "  second entry"));
  EXPECT_EQ(ShownRow(screen, 5), WindowRow("ENTRY03"));
  EXPECT_EQ(ShownRow(screen, 6), WindowRow("ENTRY04", "  fourth entry"));
  EXPECT_EQ(ShownRow(screen, 23), WindowRow("ENTRY21"));
  EXPECT_EQ(ShownRow(screen, 24).substr(0, 3), "╚");

  // Blue rows, yellow names, grey descriptions; the bar is black on light grey.
  EXPECT_EQ(ColourRuns(screen, 3), "7/1*1 14/1*78 7/1*1");
  // "  second entry" is 14 characters: grey covers columns 26 to 39, and the 40 cells up to column
  // 79 stay yellow.
  EXPECT_EQ(ColourRuns(screen, 4), "7/1*1 14/1*24 7/1*14 14/1*40 7/1*1");
  EXPECT_EQ(ColourRuns(screen, 6), "7/1*1 14/1*24 0/7*54 7/1*1");
  EXPECT_EQ(screen.foreground(), 7);
  EXPECT_EQ(screen.background(), 1);
  EXPECT_FALSE(screen.cursor().visible);
  EXPECT_EQ(screen.cursor().row, 7);
  EXPECT_EQ(screen.cursor().col, 1);
}

TEST_F(ListWindowTest, RowsPastTheLastEntryAreBlankAndTheBarThereIs54Blanks) {
  FillEntries(2);
  Start();
  // Entry 5 on row 7 puts entry 4 on row 6, both past the two filled. The third number follows the
  // other two: 5 - 7 + 26 = 24, as 520 - 6 + 26 = 540 in the last test.
  state.view = ViewState{5, 7, 24};
  RedrawList(pc.screen, pc.tables.entries, pc.tables.view, pc.tables.listPaint, pc.program);
  EXPECT_EQ(ShownRow(screen, 6), WindowRow(""));
  EXPECT_EQ(ShownRow(screen, 7), WindowRow(""));
  EXPECT_EQ(ColourRuns(screen, 7), "7/1*1 14/1*24 0/7*54 7/1*1");
}

TEST_F(ListWindowTest, TwentyThreeCharacterTextIsCoveredOnlyByADescription) {
  FillEntries(4);
  // 23 characters fill columns 4 to 26, so the X lands where a description begins.
  state.entries.entryText.slot(1) = "REPORT   DOC     12345X";
  state.entries.entryText.slot(3) = "REPORT   DOC     12345X";
  state.entries.description.slot(1) = "  d";
  Start();
  EXPECT_EQ(ShownRow(screen, 3), WindowRow("REPORT   DOC     12345", "  d"));
  EXPECT_EQ(ShownRow(screen, 5), WindowRow("REPORT   DOC     12345X"));
}

// Texts stop at column 79: column 80 keeps the frame's side.
TEST_F(ListWindowTest, LongTextsAreCutBeforeTheFrameSideAndNeverScroll) {
  FillEntries(30);
  const std::string longText(100, 'T');
  const std::string longDescription = "  " + std::string(68, 'D');
  state.entries.entryText.slot(5) = longText;
  state.entries.description.slot(6) = longDescription;
  state.entries.entryText.slot(21) = longText;  // row 23
  state.entries.description.slot(21) = longDescription;
  Start();

  EXPECT_EQ(testing::ShownCells(screen, 7, 1, 80), "║  " + std::string(76, 'T') + "║");
  EXPECT_EQ(ColourRuns(screen, 7), "7/1*1 14/1*78 7/1*1");
  EXPECT_EQ(ShownRow(screen, 8), "║" + std::string(2, ' ') + "ENTRY06" + std::string(15, ' ') +
                                     "  " + std::string(52, 'D') + "║");
  // The 54 grey cells and the frame's side share their colours and join in one run of 55.
  EXPECT_EQ(ColourRuns(screen, 8), "7/1*1 14/1*24 7/1*55");
  EXPECT_EQ(ShownRow(screen, 9), WindowRow("ENTRY07"));

  EXPECT_EQ(testing::ShownCells(screen, 23, 1, 25), "║  " + std::string(22, 'T'));
  EXPECT_EQ(testing::ShownCells(screen, 23, 26, 80), "  " + std::string(52, 'D') + "║");
  // Rows 1 and 2 still in place show that the full last list row, 23, scrolled nothing.
  EXPECT_EQ(ShownRow(screen, 1).substr(0, 17), " DOVRALIN Ver 1.4");
  EXPECT_EQ(ShownRow(screen, 2).substr(0, 3), "╔");
  EXPECT_EQ(ShownRow(screen, 24).substr(0, 3), "╚");
  EXPECT_EQ(screen.cursor().row, 7);  // after the bar on row 6
}

TEST_F(ListWindowTest, ADescriptionOf55LeavesTheFrameSide) {
  FillEntries(30);
  state.entries.description.slot(1) = std::string(55, 'D');
  Start();
  EXPECT_EQ(testing::ShownCells(screen, 3, 26, 80), std::string(54, 'D') + "║");
  EXPECT_EQ(ColourRuns(screen, 3, 26, 80), "7/1*55");
}

TEST_F(ListWindowTest, BarShowsTheFirst54CharactersOfALongerDescription) {
  FillEntries(30);
  const std::string longDescription = std::string(54, 'B') + "MORE";
  state.entries.description.slot(4) = longDescription;
  Start();
  EXPECT_EQ(testing::ShownCells(screen, 6, 26, 80), std::string(54, 'B') + "║");
  EXPECT_EQ(ColourRuns(screen, 6, 26, 80), "0/7*54 7/1*1");
}

TEST_F(ListWindowTest, TheBarShowsTheSelectedEntryBeyondTheDescriptionTable) {
  FillEntries(30);
  Start();
  // entryCount stays 31, so the bar finds this description by entry number, whatever the count.
  state.entries.description.slot(520) = "  far away";
  state.view = ViewState{520, 6, 540};
  RedrawList(pc.screen, pc.tables.entries, pc.tables.view, pc.tables.listPaint, pc.program);
  EXPECT_EQ(testing::ShownCells(screen, 6, 26, 35), "  far away");
}

}  // namespace
}  // namespace dov
