// The 80x25 text screen model.
//
// Every byte of a text is a character cell: control codes (0 to 31) are not
// interpreted but stored and shown as their glyphs, as the console's direct
// output does. The pending state ("past the row's end") keeps the cursor on
// column 80 with pastEnd set; a text written then is longer than the room
// left (one cell) unless it is a single character, so either way it starts
// on column 1 of the next row.
//
// version() grows with every write, scroll and clear, and with every change
// of the cursor's place, visibility or shape; a MoveCursor that changes
// nothing leaves it as it is.
#include "platform/pc/screen.h"

#include "platform/pc/dos_error.h"

namespace dov {

namespace {

void Check(bool ok) {
  if (!ok) Raise(err::kIllegalFunctionCall);
}

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

}  // namespace

Screen::Screen() { cells_.fill(Blank()); }

Cell Screen::Blank() const {
  Cell cell;
  cell.code = 32;
  cell.fg = static_cast<std::uint8_t>(fg_ & 15);
  cell.bg = static_cast<std::uint8_t>(bg_ & 7);
  cell.blink = fg_ >= 16;
  return cell;
}

void Screen::SetColors(int foreground, int background) {
  Check(InRange(foreground, 0, 31) && InRange(background, 0, 15));
  fg_ = foreground;
  bg_ = background;
}

void Screen::MoveCursor(int row, int col) {
  MoveCursor(row, col, cursor_.visible ? 1 : 0, cursor_.startLine, cursor_.stopLine);
}

void Screen::MoveCursor(int row, int col, int visible) {
  MoveCursor(row, col, visible, cursor_.startLine, cursor_.stopLine);
}

void Screen::MoveCursor(int row, int col, int visible, int startLine, int stopLine) {
  Check(InRange(row, 1, kRows) && InRange(col, 1, kCols) && InRange(visible, 0, 1) &&
        InRange(startLine, 0, 31) && InRange(stopLine, 0, 31));
  CursorState next{row, col, visible == 1, startLine, stopLine, false};
  if (next != cursor_) {
    cursor_ = next;
    ++version_;
  }
}

void Screen::WriteText(std::string_view text) {
  if (text.empty()) return;
  int room = kCols + 1 - cursor_.col;
  if (static_cast<long long>(text.size()) > room && cursor_.col != 1) LineEnd();
  for (char ch : text) PutChar(static_cast<std::uint8_t>(ch));
}

void Screen::WriteLine(std::string_view text) {
  WriteText(text);
  LineEnd();
}

void Screen::ClearScreen() {
  cells_.fill(Blank());
  cursor_.row = 1;
  cursor_.col = 1;
  cursor_.pastEnd = false;
  ++version_;
}

int Screen::ReadScreenChar(int row, int col) const {
  Check(InRange(row, 1, kRows) && InRange(col, 1, kCols));
  int code = At(row, col).code;
  return code == 0 ? 32 : code;
}

void Screen::PutChar(std::uint8_t code) {
  if (cursor_.pastEnd) LineEnd();
  Cell cell = Blank();
  cell.code = code;
  cells_[(cursor_.row - 1) * kCols + (cursor_.col - 1)] = cell;
  if (cursor_.col == kCols) {
    cursor_.pastEnd = true;
  } else {
    ++cursor_.col;
  }
  ++version_;
}

// Moves to column 1 of the next row; from row 24 or 25 the rows 1 to 24
// scroll and the cursor lands on row 24. A pending wrap is used up by it.
void Screen::LineEnd() {
  cursor_.pastEnd = false;
  cursor_.col = 1;
  if (cursor_.row < kRows - 1) {
    ++cursor_.row;
  } else {
    ScrollUp();
    cursor_.row = kRows - 1;
  }
  ++version_;
}

void Screen::ScrollUp() {
  constexpr int kScrolled = kRows - 1;  // row 25 stays where it is
  for (int i = 0; i < (kScrolled - 1) * kCols; ++i) cells_[i] = cells_[i + kCols];
  Cell blank = Blank();
  for (int i = (kScrolled - 1) * kCols; i < kScrolled * kCols; ++i) cells_[i] = blank;
  ++version_;
}

}  // namespace dov
