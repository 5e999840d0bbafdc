// The F2 handler. Reads the shown name (columns 4 to 16 of the bar's row)
// back from the screen, takes a line from the operator at column 27 of that
// row in the bar's colours, gives entry `selected` the new description (two
// blanks and the 52-character field) and appends the 68-character record
// (shown name, three blanks, field) to index.dat.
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
                        DosFiles& files, Steps& steps) {
  Screen& screen = console.screen();
  const int row = ScreenNumber(view.highlightRow);

  Text shownName;
  for (int col = kNameFirstColumn; col <= kNameLastColumn; ++col) {
    shownName += Chr(screen.ReadScreenChar(row, col));
    steps.ServiceTraps();
  }

  screen.SetColors(0, 7);
  steps.ServiceTraps();

  screen.MoveCursor(row, kInputColumn, 1, 1, 7);
  steps.ServiceTraps();

  LineInputResult input = InputLine(console);
  if (input.broken) return EditEnd::kBroken;
  const Text field = DescriptionField(input.line);
  steps.ServiceTraps();

  const Text record = shownName + "   " + field;
  steps.ServiceTraps();

  entries.description.slot(view.selected) = "  " + field;
  steps.ServiceTraps();

  AppendDescriptionRecord(files, record);
  steps.ServiceTraps();

  screen.SetColors(7, 1);
  steps.ServiceTraps();

  screen.MoveCursor(row, kInputColumn, 0);
  steps.ServiceTraps();
  return EditEnd::kStored;
}

}  // namespace dov
