// The 70-cell progress bar on row 8 of the start screen.
#pragma once

namespace dov {
class Program;
// Paints cell progressPosition (column 4 + progressPosition) and advances;
// the bar sticks at its last cell.
void DrawProgressStep(Program& program);
}  // namespace dov
