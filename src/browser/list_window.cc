// The list window: rows 3 to 23 show entries windowEnd - 23 to
// windowEnd - 3, each row blanked in yellow on blue, the entry's text from
// column 4 and its description from column 26 in light grey on blue; then
// the highlight bar, black on light grey over columns 26 to 79 of
// highlightRow, shows the description of entry `selected`.
//
// Every text is cut at column 79, so that nothing wraps onto the rows below,
// the window never scrolls the screen and no text overwrites the frame's
// right side in column 80: an entry text shows at most 76 characters, a
// description (and the bar) at most 54. An entry beyond the description
// table (numbers above 500 that no one described) shows none. A text that
// reached column 80 would cover the frame's side, and leave stale characters
// there once the description editor had scrolled the screen.
//
// Each repaint notes the shown name of every row (the first 13 characters
// of the text it painted from column 4) for the description editor. The
// first repaint after the editor draws the title line, the frame and the
// status line again before the rows, so that the whole browser screen is
// what DrawBrowserScreen drew, however the editor's input scrolled it.
#include "browser/list_window.h"

#include <string_view>

#include "browser/screen_frame.h"
#include "browser/screen_number.h"

namespace dov {

namespace {

constexpr int kFirstRow = ListPaint::kFirstRow;
constexpr int kLastRow = ListPaint::kLastRow;
constexpr int kTextColumn = 4;
constexpr int kDescriptionColumn = 26;
constexpr std::size_t kBarWidth = 54;

constexpr int kLastTextColumn = Screen::kCols - 1;  // column 80 is the frame's side

// The part of a text that fits from column `column` to column 79.
std::string_view FitRow(std::string_view text, int column) {
  return text.substr(0, static_cast<std::size_t>(kLastTextColumn + 1 - column));
}

// The 13 characters an entry text shows from column 4 over a blank row.
Text ShownName(std::string_view text) {
  Text name(text.substr(0, ListPaint::kNameWidth));
  for (char& ch : name) {
    if (ch == '\0') ch = ' ';  // a cell holding code 0 shows a blank
  }
  name.resize(ListPaint::kNameWidth, ' ');
  return name;
}

}  // namespace

void RedrawList(Screen& screen, const EntryTable& entries, const ViewState& view, ListPaint& paint,
                Steps& steps) {
  if (paint.frameDamaged) {
    DrawBrowserFrame(screen, paint.statusText, steps);
    paint.frameDamaged = false;
  }

  std::int64_t k = view.windowEnd - 23;
  for (int y = kFirstRow; y <= kLastRow; ++y, ++k) {
    screen.SetColors(14, 1);
    screen.MoveCursor(y, 2, 0);
    screen.WriteLine(RunOf(78, ' '));
    steps.ServiceTraps();

    screen.MoveCursor(y, kTextColumn, 0);
    const std::string_view text = FitRow(entries.entryText.at(k), kTextColumn);
    screen.WriteLine(text);
    paint.shownNames[static_cast<std::size_t>(y - kFirstRow)] = ShownName(text);
    steps.ServiceTraps();

    screen.SetColors(7, 1);
    screen.MoveCursor(y, kDescriptionColumn);
    screen.WriteLine(FitRow(entries.description.at(k), kDescriptionColumn));
    steps.ServiceTraps();

    screen.SetColors(14, 1);
    steps.ServiceTraps();
  }
  paint.painted = true;

  const std::string_view shown = entries.description.at(view.selected).substr(0, kBarWidth);
  screen.SetColors(0, 7);
  screen.MoveCursor(ScreenNumber(view.highlightRow), kDescriptionColumn);
  Text bar(shown);
  bar += RunOf(static_cast<long long>(kBarWidth - shown.size()), ' ');
  screen.WriteLine(bar);
  steps.ServiceTraps();

  screen.SetColors(7, 1);
}

}  // namespace dov
