// The 70-cell progress bar on row 8 of the start screen.
#pragma once

#include <cstdint>

#include "index/steps.h"
#include "platform/pc/screen.h"
#include "platform/pc/text.h"

namespace dov {

struct ProgressBar {
  std::int64_t progressPosition = 0;  // the next cell to paint, 1 to 70
};

// Paints cell progressPosition (column 4 + progressPosition) and advances;
// the bar sticks at its last cell.
void DrawProgressStep(Screen& screen, ProgressBar& bar, Steps& steps);

}  // namespace dov
