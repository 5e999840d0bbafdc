// The find prompt. Row 25 becomes "Find: " at column 1 and the text from
// column 7, yellow on red like the status line, the rest of the row blank;
// the text is typed as a description is (overwrite and insert mode, the
// editing keys, pastes), at most 60 characters, so it never reaches the end
// of the row. Esc and Ctrl-C close the prompt without a find; so does F10,
// at once, and the run then ends at the next step boundary. F2 stays
// trapped while the prompt is open: the editor opens once the browser waits
// for its next key, on the entry the bar then shows.
//
// The cells of row 25 are kept before the prompt is painted and written back
// when it closes, so the status line comes back exactly as it stood.
#include "browser/find_prompt.h"

#include <array>

#include "platform/pc/line_input.h"

namespace dov {

namespace {

constexpr int kRow = Screen::kRows;
constexpr std::size_t kMaxFindText = 60;
constexpr char kPrompt[] = "Find: ";
constexpr int kTextColumn = sizeof(kPrompt);  // column 7
// The line input's cursor in overwrite mode: the PC's usual underline.
constexpr int kCursorStartLine = 6;
constexpr int kCursorStopLine = 7;

using Row = std::array<Cell, Screen::kCols>;

Row KeepRow(const Screen& screen) {
  Row row;
  for (int col = 1; col <= Screen::kCols; ++col) row[col - 1] = screen.At(kRow, col);
  return row;
}

// Writes the kept cells back, one write for each run of cells in the same
// colours.
void WriteRowBack(Screen& screen, const Row& row) {
  int col = 1;
  while (col <= Screen::kCols) {
    const Cell& first = row[col - 1];
    Text run;
    int end = col;
    while (end <= Screen::kCols && row[end - 1].fg == first.fg && row[end - 1].bg == first.bg &&
           row[end - 1].blink == first.blink) {
      run += static_cast<char>(row[end - 1].code);
      ++end;
    }
    screen.SetColors(first.fg + (first.blink ? 16 : 0), first.bg);
    screen.MoveCursor(kRow, col);
    screen.WriteText(run);
    col = end;
  }
}

}  // namespace

std::optional<Text> AskFindText(Console& console, FindState& find, Steps& steps) {
  Screen& screen = console.screen();
  const Row kept = KeepRow(screen);
  const int foreground = screen.foreground();
  const int background = screen.background();
  const CursorState cursor = screen.cursor();

  screen.SetColors(14, 12);
  screen.MoveCursor(kRow, 1, 0);
  Text prompt = kPrompt;
  prompt += RunOf(Screen::kCols - static_cast<long long>(prompt.size()), ' ');
  screen.WriteText(prompt);
  screen.MoveCursor(kRow, kTextColumn, 1, kCursorStartLine, kCursorStopLine);
  steps.ServiceTraps();

  LineInputOptions options;
  options.maxLength = kMaxFindText;
  options.initial = find.lastText;
  options.prompt = true;
  const LineInputResult input = InputLine(console, options);

  WriteRowBack(screen, kept);
  screen.SetColors(foreground, background);
  screen.MoveCursor(cursor.row, cursor.col, cursor.visible ? 1 : 0, cursor.startLine,
                    cursor.stopLine);
  steps.ServiceTraps();

  if (input.cancelled || input.line.empty()) return std::nullopt;
  find.lastText = input.line;
  return input.line;
}

}  // namespace dov
