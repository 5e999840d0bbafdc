// The line input with arbitrary keys. The first two bytes place the cursor
// (row 1-25, column 1-80); the rest are keys: a byte 0 and the byte after
// it are an extended key with that scan code, a byte 1 and the byte after it
// a typed character of that code (a glyph where it is below 32), every other
// byte an ordinary key of that code. Enter is pressed after the last key.
//
// Checked for every input:
//  - the line never holds more than 255 characters, and never code 10, 13
//    or 26;
//  - the input ends (no key is waited for after the last Enter);
//  - the screen stays valid: the cursor on the screen, every cell in the
//    palette, row 25 untouched unless the input started on it, and the
//    cursor shape back as it was before the input (unless Ctrl-C ended
//    it: that ends the run).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/pc/console.h"
#include "platform/pc/key_traps.h"
#include "platform/pc/keys.h"
#include "platform/pc/line_input.h"
#include "platform/pc/screen.h"
#include "support/recording_speaker.h"
#include "support/scripted_keyboard.h"

namespace {

[[noreturn]] void Fail(const char* what, long long value) {
  std::fprintf(stderr, "line_input: %s (%lld)\n", what, value);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  dov::Screen screen;
  dov::KeyTraps traps;
  dov::ScriptedKeyboard keyboard{traps};
  dov::RecordingSpeaker speaker;
  dov::Console console{screen, keyboard, speaker, traps};

  // Something on every row, so that a change of row 25 shows.
  screen.SetColors(7, 1);
  screen.ClearScreen();
  for (int row = 1; row <= 25; ++row) {
    screen.MoveCursor(row, 1);
    screen.WriteText(std::string(1, static_cast<char>('A' + row)));
  }
  const int startRow = 1 + data[0] % 25;
  const int startCol = 1 + data[1] % 80;
  screen.SetColors(0, 7);
  screen.MoveCursor(startRow, startCol, 1, 1, 7);
  const dov::CursorState before = screen.cursor();
  dov::Cell row25[dov::Screen::kCols];
  for (int col = 1; col <= dov::Screen::kCols; ++col) row25[col - 1] = screen.At(25, col);

  for (std::size_t i = 2; i < size; ++i) {
    if (data[i] == 0 && i + 1 < size) {
      keyboard.OnWait(dov::Extended(data[++i]));
    } else if (data[i] == 1 && i + 1 < size) {
      if (data[i + 1] != 0) keyboard.OnWait(dov::Glyph(data[i + 1]));
      ++i;
    } else if (data[i] != 0) {
      keyboard.OnWait(dov::Ordinary(data[i]));
    }
  }
  keyboard.OnWait(dov::Ordinary(13));

  dov::LineInputResult result;
  try {
    result = dov::InputLine(console);
  } catch (const dov::ScriptExhausted&) {
    Fail("the input waited after Enter", 0);
  } catch (const dov::DosError& error) {
    Fail("the input raised an error", error.number());
  }
  if (result.line.size() > 255) Fail("a line of more than 255 characters", result.line.size());
  for (std::size_t i = 0; i < result.line.size(); ++i) {
    const char ch = result.line[i];
    if (ch == 10 || ch == 13 || ch == 26) Fail("code 10, 13 or 26 in the line", ch);
  }

  const dov::CursorState& after = screen.cursor();
  if (after.row < 1 || after.row > 25 || after.col < 1 || after.col > 80)
    Fail("the cursor is off the screen", after.row * 100 + after.col);
  // Ctrl-C ends the run, which gives the cursor back its shape itself.
  if (!result.broken && (after.visible != before.visible || after.startLine != before.startLine ||
                         after.stopLine != before.stopLine))
    Fail("the cursor shape was not given back", after.startLine);
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const dov::Cell& cell = screen.At(row, col);
      if (cell.fg > 15 || cell.bg > 7) Fail("a cell outside the palette", row * 100 + col);
    }
  }
  if (startRow < 25) {
    for (int col = 1; col <= dov::Screen::kCols; ++col)
      if (!(screen.At(25, col) == row25[col - 1])) Fail("row 25 changed", col);
  }
  return 0;
}
