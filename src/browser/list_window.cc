// The list window: rows 3 to 23 show entries windowEnd - 23 to
// windowEnd - 3, each row blanked in yellow on blue, the entry's text from
// column 4 and its description from column 26 in light grey on blue; then
// the highlight bar, black on light grey over columns 26 to 79 of
// highlightRow, shows the description of entry `selected`.
//
// Every text is cut at the end of its row (column 80), so nothing wraps onto
// the rows below and the window never scrolls the screen: an entry text
// shows at most 77 characters, a description at most 55, and the bar the
// first 54 characters of a longer description. An entry beyond the
// description table (numbers above 500 that no one described) shows none.
#include "browser/list_window.h"

#include <string_view>

#include "browser/screen_number.h"

namespace dov {

namespace {

constexpr int kFirstRow = 3;
constexpr int kLastRow = 23;
constexpr int kTextColumn = 4;
constexpr int kDescriptionColumn = 26;
constexpr std::size_t kBarWidth = 54;

// The part of a text that fits from column `column` to column 80.
std::string_view FitRow(std::string_view text, int column) {
  return text.substr(0, static_cast<std::size_t>(Screen::kCols + 1 - column));
}

}  // namespace

void RedrawList(Screen& screen, const EntryTable& entries, const ViewState& view, Steps& steps) {
  std::int64_t k = view.windowEnd - 23;
  for (int y = kFirstRow; y <= kLastRow; ++y, ++k) {
    screen.SetColors(14, 1);
    screen.MoveCursor(y, 2, 0);
    screen.WriteLine(RunOf(78, ' '));
    steps.ServiceTraps();

    screen.MoveCursor(y, kTextColumn, 0);
    screen.WriteLine(FitRow(entries.entryText.at(k), kTextColumn));
    steps.ServiceTraps();

    screen.SetColors(7, 1);
    screen.MoveCursor(y, kDescriptionColumn);
    screen.WriteLine(FitRow(entries.description.at(k), kDescriptionColumn));
    steps.ServiceTraps();

    screen.SetColors(14, 1);
    steps.ServiceTraps();
  }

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
