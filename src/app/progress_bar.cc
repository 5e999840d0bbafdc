#include "app/progress_bar.h"

#include "app/program.h"

namespace dov {

void DrawProgressStep(Program& program) {
  Screen& screen = program.pc.screen();
  std::int64_t& position = program.state.progressPosition;
  screen.SetColors(14, 0);
  program.ServiceTraps();
  screen.MoveCursor(8, static_cast<int>(4 + position));
  program.ServiceTraps();
  screen.WriteText(Chr(176));
  program.ServiceTraps();
  screen.SetColors(7, 0);
  program.ServiceTraps();
  position = position + 1;
  if (position > 70) position = 70;
  program.PresentNowAndThen();
}

}  // namespace dov
