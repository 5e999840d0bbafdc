/*
 * Steps DrawProgressStep over a prepared bar of 70 cells on row 8, columns 5 to 74. The position
 * kept in the progress table picks the cell to paint and moves on by one until it stays at 70.
 */
#include "app/progress_bar.h"

#include <gtest/gtest.h>

#include "support/test_pc.h"

namespace dov {
namespace {

using testing::TestPc;

TEST(ProgressBar, PaintsCellsLeftToRightAndSticksAtTheLast) {
  TestPc pc;
  pc.tables.progress.progressPosition = 1;
  pc.screen.SetColors(9, 0);
  pc.screen.MoveCursor(8, 5);
  pc.screen.WriteText(RunOf(70, static_cast<char>(178)));

  DrawProgressStep(pc.screen, pc.tables.progress, pc.program);
  EXPECT_EQ(pc.screen.At(8, 5), (Cell{176, 14, 0, false}));
  EXPECT_EQ(pc.screen.At(8, 6), (Cell{178, 9, 0, false}));
  EXPECT_EQ(pc.screen.foreground(), 7);
  EXPECT_EQ(pc.screen.background(), 0);
  EXPECT_EQ(pc.screen.cursor().row, 8);
  EXPECT_EQ(pc.screen.cursor().col, 6);

  // With the call above this makes 70 steps. Position p paints column p + 4, so the 70th step
  // paints column 74.
  for (int i = 2; i <= 70; ++i) DrawProgressStep(pc.screen, pc.tables.progress, pc.program);
  EXPECT_EQ(pc.tables.progress.progressPosition, 70);
  for (int col = 5; col <= 74; ++col) EXPECT_EQ(pc.screen.At(8, col).code, 176) << col;

  pc.screen.SetColors(1, 2);
  pc.screen.MoveCursor(8, 74);
  pc.screen.WriteText("X");
  DrawProgressStep(pc.screen, pc.tables.progress,
                   pc.program);  // the 71st paints column 74 again
  EXPECT_EQ(pc.screen.At(8, 74), (Cell{176, 14, 0, false}));
  EXPECT_EQ(pc.screen.At(8, 75).code, 32);
  EXPECT_EQ(pc.tables.progress.progressPosition, 70);
}

}  // namespace
}  // namespace dov
