/*
 * Checks the emulated terminal cell by cell against the PC screen model and describes the
 * differences as text. CompareScreens looks at the model's area, then at the space around it, then
 * at the cursor, and an empty report means a match. ShowsModel repeats that comparison as output
 * arrives until it matches or time runs out.
 */
#include "e2e/screen_compare.h"

#include <chrono>
#include <cstdio>

#include "platform/pc/cp437.h"

namespace dov::e2e {

namespace {

// U+00A0 counts as blank too, since it draws nothing.
bool Blank(char32_t c) { return c == U' ' || c == 0xA0; }

std::string Show(char32_t c, int fg, int bg) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "U+%04X %d on %d", static_cast<unsigned>(c), fg, bg);
  return buf;
}

}  // namespace

char32_t GlyphOf(const Cell& cell) { return cell.code == 0 ? U' ' : Cp437ToUnicode(cell.code); }

std::string CompareScreens(const PtyTerminal& term, const Screen& model,
                           const CompareOptions& options) {
  std::string report;
  int count = 0;
  auto note = [&](const std::string& line) {
    // Counts differences past the limit as well, so that the closing line can say how many were
    // left out.
    if (count++ < options.maxReported) report += line + "\n";
  };
  for (int row = options.firstRow; row <= options.lastRow; ++row) {
    for (int col = 1; col <= Screen::kCols; ++col) {
      const Cell& want = model.At(row, col);
      TermCell got = term.Cell(row, col);
      char32_t glyph =
          options.asciiGlyphs
              ? static_cast<char32_t>(static_cast<unsigned char>(Cp437AsciiStandIn(want.code)))
              : GlyphOf(want);
      int fg = want.fg & 15;
      // A background has only the eight dark colours, so bit 3 is dropped: 12 is compared as 4.
      int bg = want.bg & 7;
      // A blank shows no foreground, so its foreground may differ; its background must still
      // match.
      bool same = glyph == got.ch && bg == got.bg && (Blank(glyph) || fg == got.fg);
      if (!same) {
        note("row " + std::to_string(row) + " col " + std::to_string(col) + ": want " +
             Show(glyph, fg, bg) + ", terminal " + Show(got.ch, got.fg, got.bg));
      }
    }
  }
  // A comparison of only some rows skips the area outside the model.
  if (options.firstRow == 1 && options.lastRow == Screen::kRows) {
    for (int row = 1; row <= term.rows(); ++row) {
      for (int col = 1; col <= term.cols(); ++col) {
        if (row <= Screen::kRows && col <= Screen::kCols) continue;
        TermCell got = term.Cell(row, col);
        if (!Blank(got.ch)) {
          note("row " + std::to_string(row) + " col " + std::to_string(col) +
               " outside the PC screen: " + Show(got.ch, got.fg, got.bg));
        }
      }
    }
  }
  if (options.cursor) {
    const CursorState& want = model.cursor();
    TermCursor got = term.cursor();
    // Positions are compared only when both cursors are visible and the model's is not past the
    // end of its row.
    if (want.visible != got.visible) {
      note(std::string("cursor ") + (want.visible ? "visible" : "hidden") + " in the model, " +
           (got.visible ? "visible" : "hidden") + " on the terminal");
    } else if (want.visible && !want.pastEnd && (want.row != got.row || want.col != got.col)) {
      note("cursor at " + std::to_string(want.row) + "," + std::to_string(want.col) +
           " in the model, at " + std::to_string(got.row) + "," + std::to_string(got.col) +
           " on the terminal");
    }
  }
  if (count > options.maxReported) {
    report += "... " + std::to_string(count - options.maxReported) + " more\n";
  }
  return report;
}

::testing::AssertionResult ShowsModel(PtyTerminal& term, const Screen& model) {
  std::string diff;
  term.WaitUntil(
      [&](const PtyTerminal& t) {
        // Each check overwrites diff, so after a timeout it describes the last screen compared,
        // and the wait's own result is not needed.
        diff = CompareScreens(t, model);
        return diff.empty();
      },
      std::chrono::seconds(30));
  if (diff.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << diff << term.ScreenDump();
}

}  // namespace dov::e2e
