// The F2 handler. Takes the shown name of the bar's row (columns 4 to 16),
// takes a line from the operator at column 27 of that row in the bar's
// colours, gives entry `selected` the new description (two blanks and the
// 52-character field) and appends the 68-character record (shown name, three
// blanks, field) to index.dat.
//
// The shown name is the one the list window painted on that row (the 13
// characters the screen shows there when nothing has disturbed it), not
// what the screen holds now: an earlier input on row 23 that ran onto row 24
// scrolled the screen, and reading the name back then gave frame characters
// or typed text as the record's key, a record that matches no entry at the
// next start. Only before the first repaint (the editor called on its own)
// is the name read back from the screen. When the input has ended, the next
// repaint draws the title line, the frame and the status line again.
//
// It runs only while the browser waits for a key, so the bar's row is
// always painted. An entry numbered above 500 gets its description like any
// other: the description table grows to hold it. Ctrl-C in the input ends
// the run at once: nothing is stored or appended.
#include "browser/description_editor.h"

#include "browser/screen_number.h"
#include "index/description_file.h"
#include "platform/pc/line_input.h"

namespace dov {

namespace {

constexpr int kNameFirstColumn = 4;
constexpr int kNameLastColumn = 16;
constexpr int kInputColumn = 27;
constexpr std::size_t kFieldWidth = 52;

Text DescriptionField(const Text& line) {
  Text field = line.substr(0, kFieldWidth);
  field.resize(kFieldWidth, ' ');
  return field;
}

}  // namespace

EditEnd EditDescription(Console& console, const ViewState& view, EntryTable& entries,
                        ListPaint& paint, DosFiles& files, Steps& steps) {
  Screen& screen = console.screen();
  const int row = ScreenNumber(view.highlightRow);

  const Text* painted = paint.ShownName(row);
  Text shownName;
  for (int col = kNameFirstColumn; col <= kNameLastColumn; ++col) {
    if (painted != nullptr) {
      shownName += (*painted)[static_cast<std::size_t>(col - kNameFirstColumn)];
    } else {
      shownName += Chr(screen.ReadScreenChar(row, col));
    }
    steps.ServiceTraps();
  }

  screen.SetColors(0, 7);
  steps.ServiceTraps();

  screen.MoveCursor(row, kInputColumn, 1, 1, 7);
  steps.ServiceTraps();

  LineInputResult input = InputLine(console);
  paint.frameDamaged = true;
  if (input.broken) return EditEnd::kBroken;
  const Text field = DescriptionField(input.line);
  steps.ServiceTraps();

  const Text record = shownName + "   " + field;
  steps.ServiceTraps();

  entries.description.slot(view.selected) = "  " + field;
  steps.ServiceTraps();

  // What Enter left on the screen reaches the terminal now, not after the
  // record has been flushed to the disk, which can take a tenth of a second.
  console.Present();
  AppendDescriptionRecord(files, record);
  steps.ServiceTraps();

  screen.SetColors(7, 1);
  steps.ServiceTraps();

  screen.MoveCursor(row, kInputColumn, 0);
  steps.ServiceTraps();
  return EditEnd::kStored;
}

}  // namespace dov
