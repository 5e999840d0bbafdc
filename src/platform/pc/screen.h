// The PC's 80x25 colour text screen, held in memory: cells, cursor and the
// current colours, with the writing rules of the PC's console output.
//
// Writing rules:
//  1. A text longer than the room left on the row (81 minus the column) is
//     preceded by a line end, unless the cursor is in column 1.
//  2. A character written into column 80 leaves the cursor past the row's end
//     ("pending"): the next character first moves to column 1 of the next row,
//     a line end moves there once.
//  3. A line end moves to column 1 of the next row. Rows 1 to 24 scroll, row
//     25 never does: a line end or wrap on row 24 or 25 moves rows 1 to 24 up
//     by one row, blanks row 24 in the current colours and puts the cursor at
//     row 24, column 1.
// Foreground 16 to 31 is that number minus 16, blinking; a cell keeps only the
// low three bits of the background. Every value out of range is error 5.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace dov {

struct Cell {
  std::uint8_t code = 32;
  std::uint8_t fg = 7;  // 0 to 15
  std::uint8_t bg = 0;  // 0 to 7
  bool blink = false;
  bool operator==(const Cell&) const = default;
};

struct CursorState {
  int row = 1;
  int col = 1;
  bool visible = true;
  int startLine = 6;  // scan lines 0 to 31
  int stopLine = 7;
  bool pastEnd = false;  // a character was written into column 80
  bool operator==(const CursorState&) const = default;
};

class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  Screen();

  void SetColors(int foreground, int background);
  // Omitted values stay as they are. visible: 0 hides, 1 shows.
  void MoveCursor(int row, int col);
  void MoveCursor(int row, int col, int visible);
  void MoveCursor(int row, int col, int visible, int startLine, int stopLine);
  void WriteText(std::string_view text);
  void WriteLine(std::string_view text);  // the text, then a line end
  void ClearScreen();
  // The code shown at (row, col); 32 for a cell holding code 0.
  int ReadScreenChar(int row, int col) const;

  const Cell& At(int row, int col) const { return cells_[(row - 1) * kCols + (col - 1)]; }
  const CursorState& cursor() const { return cursor_; }
  int foreground() const { return fg_; }  // as set: 0 to 31
  int background() const { return bg_; }  // as set: 0 to 15
  // Grows with every change of a cell or of the cursor; the terminal front
  // end repaints when it differs from what it showed last.
  std::uint64_t version() const { return version_; }

 private:
  void PutChar(std::uint8_t code);
  void LineEnd();
  void ScrollUp();
  Cell Blank() const;

  std::array<Cell, kRows * kCols> cells_{};
  CursorState cursor_{};
  int fg_ = 7;
  int bg_ = 0;
  std::uint64_t version_ = 0;
};

}  // namespace dov
