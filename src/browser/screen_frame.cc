// The browser screen, painted once: the opening tune, the title line on row
// 1, the double-line frame over rows 2 to 24, the status line on row 25, and
// the starting view (entry 4 selected, the bar on row 6, entries 1 to 21).
//
// The status line is written as it stands: a text of more than 80 characters
// runs on past row 25, which scrolls rows 1 to 24 up by one row.
#include "browser/screen_frame.h"

namespace dov {

namespace {

constexpr char kTopLeft = static_cast<char>(201);
constexpr char kTopRight = static_cast<char>(187);
constexpr char kBottomLeft = static_cast<char>(200);
constexpr char kBottomRight = static_cast<char>(188);
constexpr char kHorizontal = static_cast<char>(205);
constexpr char kVertical = static_cast<char>(186);

// The program's name and version at the left, the two function keys at the
// right: exactly the 80 columns of row 1.
Text TitleLine() {
  const Text left = " DOVRALIN Ver 1.4";
  const Text right = "F2 = Description   F10 = Exit ";
  return left + RunOf(Screen::kCols - static_cast<long long>(left.size() + right.size()), ' ') +
         right;
}

}  // namespace

void DrawBrowserScreen(Console& console, std::string_view statusText, ViewState& view,
                       ListPaint& paint, Steps& steps) {
  console.PlayTune("L4O3A7C");
  steps.ServiceTraps();

  paint.statusText = statusText;
  DrawBrowserFrame(console.screen(), statusText, steps);

  view.highlightRow = 6;
  view.selected = 4;
  view.windowEnd = 24;
}

void DrawBrowserFrame(Screen& screen, std::string_view statusText, Steps& steps) {
  screen.SetColors(14, 12);
  screen.MoveCursor(1, 1);
  screen.WriteText(TitleLine());
  steps.ServiceTraps();

  DrawFrameBox(screen, 2, 1, 24, 79, steps);
  steps.ServiceTraps();

  screen.SetColors(14, 12);
  screen.MoveCursor(25, 1);
  screen.WriteText(statusText);
  steps.ServiceTraps();
}

void DrawFrameBox(Screen& screen, int top, int left, int bottom, int right, Steps& steps) {
  const long long width = static_cast<long long>(right) - left;

  screen.SetColors(7, 9);
  steps.ServiceTraps();

  screen.MoveCursor(top, left);
  screen.WriteText(Text(1, kTopLeft));
  screen.WriteText(RunOf(width, kHorizontal));
  screen.WriteText(Text(1, kTopRight));
  steps.ServiceTraps();

  screen.MoveCursor(bottom, left);
  screen.WriteText(Text(1, kBottomLeft));
  screen.WriteText(RunOf(width, kHorizontal));
  screen.WriteText(Text(1, kBottomRight));
  steps.ServiceTraps();

  const int firstSide = top + 1;
  const int lastSide = bottom - 1;
  for (int y = firstSide; y <= lastSide; ++y) {
    screen.MoveCursor(y, left);
    screen.WriteText(Text(1, kVertical));
    screen.SetColors(0, 7);
    screen.WriteText(RunOf(width, ' '));
    screen.SetColors(7, 9);
    screen.WriteLine(Text(1, kVertical));
    steps.ServiceTraps();
  }

  screen.SetColors(0, 7);
}

}  // namespace dov
