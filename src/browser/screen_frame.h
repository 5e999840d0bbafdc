// The browser screen: the title line, the double-line frame and the status
// line, and the starting view.
#pragma once

namespace dov {
class Program;
void DrawBrowserScreen(Program& program);
// The title line, the frame and the status line, as DrawBrowserScreen paints
// them after its tune.
void DrawBrowserFrame(Program& program);
void DrawFrameBox(Program& program, double top, double left, double bottom, double right);
}  // namespace dov
