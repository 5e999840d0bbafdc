// Screens as text for golden comparisons: a row of the screen model as a
// readable line, and its colours as runs.
#pragma once

#include <string>

#include "platform/pc/screen.h"

namespace dov::testing {

// Printable ASCII as it is, the double-line frame characters as their
// box-drawing glyphs, code 178 as "▓", any other code as {n}.
inline std::string ShownCells(const Screen& screen, int row, int from = 1, int to = Screen::kCols) {
  std::string text;
  for (int col = from; col <= to; ++col) {
    int code = screen.At(row, col).code;
    switch (code) {
      case 186:
        text += "║";
        break;
      case 187:
        text += "╗";
        break;
      case 188:
        text += "╝";
        break;
      case 200:
        text += "╚";
        break;
      case 201:
        text += "╔";
        break;
      case 205:
        text += "═";
        break;
      case 178:
        text += "▓";
        break;
      default:
        if (code >= 32 && code < 127) {
          text += static_cast<char>(code);
        } else {
          text += "{" + std::to_string(code) + "}";
        }
    }
  }
  return text;
}

inline std::string ShownRow(const Screen& screen, int row) { return ShownCells(screen, row); }

// The colours of columns from..to of a row as runs of foreground/background
// with their lengths: "7/1*1 0/7*78 7/1*1". The background is the cell's,
// that is the low three bits of the number set.
inline std::string ColourRuns(const Screen& screen, int row, int from = 1, int to = Screen::kCols) {
  std::string out;
  int col = from;
  while (col <= to) {
    const Cell& first = screen.At(row, col);
    int end = col;
    while (end + 1 <= to && screen.At(row, end + 1).fg == first.fg &&
           screen.At(row, end + 1).bg == first.bg)
      ++end;
    if (!out.empty()) out += ' ';
    out += std::to_string(first.fg) + "/" + std::to_string(first.bg) + "*" +
           std::to_string(end - col + 1);
    col = end + 1;
  }
  return out;
}

}  // namespace dov::testing
