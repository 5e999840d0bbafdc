// What the list window painted, kept by the browser for the description
// editor and for the repaint after it:
//  - the shown name of each list row (rows 3 to 23): the 13 characters the
//    row's entry text put in columns 4 to 16, blank-padded. The editor takes
//    its record's key from here rather than from the screen, which its own
//    input may have scrolled or overwritten since the repaint.
//  - whether the title line, the frame and the status line must be drawn
//    again: set when the editor's input has ended (a long input wraps over
//    the frame and scrolls the screen), cleared by the next repaint, which
//    draws them first; and the status line's text, to draw it again.
#pragma once

#include <array>
#include <cstddef>

#include "platform/pc/text.h"

namespace dov {

struct ListPaint {
  static constexpr int kFirstRow = 3;
  static constexpr int kLastRow = 23;
  static constexpr std::size_t kNameWidth = 13;

  std::array<Text, kLastRow - kFirstRow + 1> shownNames{};
  bool painted = false;  // a repaint has filled shownNames
  bool frameDamaged = false;
  Text statusText;  // as DrawBrowserScreen painted it on row 25

  // The shown name of a row, or nullptr before the first repaint and for a
  // row outside the list.
  const Text* ShownName(int row) const {
    if (!painted || row < kFirstRow || row > kLastRow) return nullptr;
    return &shownNames[static_cast<std::size_t>(row - kFirstRow)];
  }
};

}  // namespace dov
