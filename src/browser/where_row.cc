// Row 25 while it shows a path: the whole row in the status line's colours
// (yellow on red), the path from column 1; a path longer than the row keeps
// its end. The row is written without a line end, so nothing scrolls. What
// the row held before (the status line, and the rest of the row as the
// start left it) is kept cell by cell and put back by the next key, with
// the cursor and the colours, so that the screen is then as if the path
// had never been shown.
#include "browser/where_row.h"

#include <optional>
#include <string>

#include "index/entry_host_path.h"

namespace dov {

void WhereRow::Show(Screen& screen, const EntryTable& entries, std::int64_t k) {
  const std::optional<std::string> path = EntryHostPath(entries, folders_, fs_, k);
  if (!path) return;
  if (!shown_) {
    for (int col = 1; col <= Screen::kCols; ++col) row_[col - 1] = screen.At(Screen::kRows, col);
    cursor_ = screen.cursor();
    foreground_ = screen.foreground();
    background_ = screen.background();
    shown_ = true;
  }
  std::string text = HostPathOnScreen(*path, Screen::kCols);
  text.resize(Screen::kCols, ' ');
  screen.SetColors(14, 12);
  screen.MoveCursor(Screen::kRows, 1);
  screen.WriteText(text);
  screen.SetColors(foreground_, background_);
  screen.MoveCursor(cursor_.row, cursor_.col, cursor_.visible ? 1 : 0, cursor_.startLine,
                    cursor_.stopLine);
}

void WhereRow::KeyRead(Screen& screen) {
  if (!shown_) return;
  shown_ = false;
  for (int col = 1; col <= Screen::kCols; ++col) {
    const Cell& cell = row_[col - 1];
    screen.SetColors(cell.fg + (cell.blink ? 16 : 0), cell.bg);
    screen.MoveCursor(Screen::kRows, col);
    screen.WriteText(std::string(1, static_cast<char>(cell.code)));
  }
  screen.SetColors(foreground_, background_);
  screen.MoveCursor(cursor_.row, cursor_.col, cursor_.visible ? 1 : 0, cursor_.startLine,
                    cursor_.stopLine);
}

}  // namespace dov
