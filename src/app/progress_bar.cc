/*
 * Each call paints one cell and moves the stored position on, serving traps between the screen
 * steps.
 */
#include "app/progress_bar.h"

namespace dov {

void DrawProgressStep(Screen& screen, ProgressBar& bar, Steps& steps) {
  std::int64_t& position = bar.progressPosition;
  screen.SetColors(14, 0);
  steps.ServiceTraps();
  screen.MoveCursor(8, static_cast<int>(4 + position));
  steps.ServiceTraps();
  screen.WriteText(Chr(176));
  steps.ServiceTraps();
  screen.SetColors(7, 0);
  steps.ServiceTraps();
  position = position + 1;
  // From position 70, column 74, later calls repaint that cell.
  if (position > 70) position = 70;
}

}  // namespace dov
