/*
 * Draws the whole browser screen on a test PC and checks the characters, colours, cursor, view and
 * tones that it leaves. Draw stores a status text in the configuration lines and runs
 * DrawBrowserScreen on the console and tables held by pc; the tests then read the cells back as
 * rows of text and runs of colour. Two tests call DrawFrameBox directly, the others vary the
 * status text or end the drawing early through a key trap.
 */
#include "browser/screen_frame.h"

#include <gtest/gtest.h>

#include <string>

#include "support/screen_golden.h"
#include "support/test_pc.h"

namespace dov {
namespace {

using testing::ColourRuns;
using testing::ShownRow;
using testing::TestPc;

// The box characters take several bytes each in UTF-8, so the count-and-char constructor of
// std::string cannot repeat them.
std::string Repeat(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

const std::string kTitle =
    " DOVRALIN Ver 1.4                                 F2 = Description   F10 = Exit ";
const std::string kTopEdge = "╔" + Repeat("═", 78) + "╗";
const std::string kSide = "║" + std::string(78, ' ') + "║";
const std::string kBottomEdge = "╚" + Repeat("═", 78) + "╝";

struct ScreenFrameTest : ::testing::Test {
  TestPc pc;
  Screen& screen = pc.screen;
  void Draw(const std::string& status) {
    pc.tables.configLines[2] = status;
    DrawBrowserScreen(pc.console, pc.tables.configLines.StatusText(), pc.tables.view,
                      pc.tables.listPaint, pc.program);
  }
};

TEST_F(ScreenFrameTest, PaintsTitleFrameAndStatusAndSetsTheStartingView) {
  screen.SetColors(7, 0);
  screen.ClearScreen();
  Draw("Kestrum users index");

  ASSERT_EQ(kTitle.size(), 80u);
  EXPECT_EQ(ShownRow(screen, 1), kTitle);
  EXPECT_EQ(ShownRow(screen, 2), kTopEdge);
  for (int row = 3; row <= 23; ++row) EXPECT_EQ(ShownRow(screen, row), kSide) << row;
  EXPECT_EQ(ShownRow(screen, 24), kBottomEdge);
  EXPECT_EQ(ShownRow(screen, 25), "Kestrum users index" + std::string(61, ' '));

  EXPECT_EQ(ColourRuns(screen, 1), "14/4*80");
  EXPECT_EQ(ColourRuns(screen, 2), "7/1*80");
  // A run reads foreground/background*cells, here 1 + 78 + 1 = 80.
  for (int row = 3; row <= 23; ++row) EXPECT_EQ(ColourRuns(screen, row), "7/1*1 0/7*78 7/1*1");
  EXPECT_EQ(ColourRuns(screen, 24), "7/1*80");
  // Only the status text's own cells change; the rest keeps the clear's colours.
  EXPECT_EQ(ColourRuns(screen, 25), "14/4*19 7/0*61");

  EXPECT_EQ(pc.tables.view, (ViewState{4, 6, 24}));
  EXPECT_EQ(screen.foreground(), 14);
  // The screen keeps background 12 as it was set, while the cells above show it as 12 - 8 = 4.
  EXPECT_EQ(screen.background(), 12);
  EXPECT_EQ(screen.cursor().row, 25);
  EXPECT_EQ(screen.cursor().col, 20);

  ASSERT_EQ(pc.speaker.played.size(), 2u);
  EXPECT_NEAR(pc.speaker.played[0].frequency, 440.0, 0.01);
  EXPECT_NEAR(pc.speaker.played[1].frequency, 261.63, 0.01);
}

TEST_F(ScreenFrameTest, FrameBoxEndsInBlackOnLightGrey) {
  // The right edge stands one column past the last column given: 79 leaves 79 - 1 = 78 cells
  // inside and puts the edge in column 80.
  DrawFrameBox(pc.screen, 2, 1, 24, 79, pc.program);
  EXPECT_EQ(screen.foreground(), 0);
  EXPECT_EQ(screen.background(), 7);
  EXPECT_EQ(screen.cursor().row, 24);
  EXPECT_EQ(screen.cursor().col, 1);
  EXPECT_EQ(ShownRow(screen, 2), kTopEdge);
  EXPECT_EQ(ShownRow(screen, 24), kBottomEdge);
}

TEST_F(ScreenFrameTest, FrameBoxOfAnySize) {
  // Rows 2 to 6, 10 - 1 = 9 columns inside.
  DrawFrameBox(pc.screen, 2, 1, 6, 10, pc.program);
  EXPECT_EQ(testing::ShownCells(screen, 2, 1, 12), "╔" + Repeat("═", 9) + "╗ ");
  EXPECT_EQ(testing::ShownCells(screen, 6, 1, 12), "╚" + Repeat("═", 9) + "╝ ");
  EXPECT_EQ(testing::ShownCells(screen, 3, 1, 12), "║         ║ ");
  EXPECT_EQ(testing::ShownCells(screen, 5, 1, 12), "║         ║ ");
}

TEST_F(ScreenFrameTest, EmptyStatusTextLeavesRow25AsItWas) {
  screen.MoveCursor(25, 1);
  screen.WriteText("old");
  // The cursor still goes to row 25, column 1, but no cell there is written or blanked.
  Draw("");
  EXPECT_EQ(ShownRow(screen, 25).substr(0, 4), "old ");
  EXPECT_EQ(screen.cursor().row, 25);
  EXPECT_EQ(screen.cursor().col, 1);
}

TEST_F(ScreenFrameTest, StatusTextOf80FillsRow25WithoutScrolling) {
  Draw(std::string(80, 'S'));
  EXPECT_EQ(ShownRow(screen, 25), std::string(80, 'S'));
  EXPECT_EQ(ShownRow(screen, 1), kTitle);
}

TEST_F(ScreenFrameTest, StatusTextLongerThan80ScrollsRows1To24) {
  // The first 80 characters fill row 25; the 81st wraps, which moves rows 1 to 24 up by one, loses
  // the title and puts TAIL on row 24.
  Draw(std::string(80, 'S') + "TAIL");
  EXPECT_EQ(ShownRow(screen, 1), kTopEdge);
  EXPECT_EQ(ShownRow(screen, 23), kBottomEdge);
  EXPECT_EQ(ShownRow(screen, 24), "TAIL" + std::string(76, ' '));
  // The row that the scroll opens is blanked in the current colours, so all 80 cells have them and
  // not just the four of TAIL.
  EXPECT_EQ(ColourRuns(screen, 24), "14/4*80");
  EXPECT_EQ(ShownRow(screen, 25), std::string(80, 'S'));
}

TEST_F(ScreenFrameTest, F10DuringTheTuneEndsTheRunBeforeTheTitle) {
  struct Ended {};
  // The handler throws a type local to this test, so catching it shows that the exception came
  // from the handler and passed out through DrawBrowserScreen.
  pc.traps.SetHandler(TrapKey::kF10, [] { throw Ended{}; });
  pc.traps.SetState(TrapKey::kF10, TrapState::kOn);
  pc.keyboard.AtBoundary(1, Extended(scan::kF10));
  EXPECT_THROW(Draw("status"), Ended);
  EXPECT_EQ(pc.speaker.played.size(), 2u);
  EXPECT_EQ(ShownRow(screen, 1), std::string(80, ' '));
}

}  // namespace
}  // namespace dov
