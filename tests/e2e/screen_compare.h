// The emulated terminal against the PC's screen model: what a user sees
// (glyphs, the colours of visible glyphs, every background, the cursor).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "e2e/pty_terminal.h"
#include "platform/pc/screen.h"

namespace dov::e2e {

struct CompareOptions {
  int firstRow = 1;
  int lastRow = Screen::kRows;
  bool cursor = true;
  bool asciiGlyphs = false;  // the terminal shows ASCII stand-ins (no UTF-8 locale)
  int maxReported = 12;
};

// One line per difference (the first few of them), "" when the terminal
// shows the model. The model stands at the terminal's top left; a larger
// terminal must be blank outside it.
std::string CompareScreens(const PtyTerminal& term, const Screen& model,
                           const CompareOptions& options = {});

// Waits (30 s at the most) until the terminal shows the model; the
// differences and the screen when it never does.
::testing::AssertionResult ShowsModel(PtyTerminal& term, const Screen& model);

// The glyph a model cell shows in a UTF-8 terminal.
char32_t GlyphOf(const Cell& cell);

}  // namespace dov::e2e
