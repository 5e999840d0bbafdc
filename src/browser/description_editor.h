// The F2 handler: types a description for the entry under the highlight bar.
#pragma once

#include "browser/list_paint.h"
#include "browser/view_state.h"
#include "index/entry_table.h"
#include "index/steps.h"
#include "platform/dos/dos_files.h"
#include "platform/pc/console.h"

namespace dov {

enum class EditEnd {
  kStored,  // Enter: the entry has its description and index.dat its record
  kBroken,  // Ctrl-C: "*Break*" is on the screen, nothing was stored
};

// Takes a description for the entry under the highlight bar (view), gives
// it to entry view.selected in entries and appends its record to index.dat;
// the record's key is the shown name that paint noted for the bar's row.
EditEnd EditDescription(Console& console, const ViewState& view, EntryTable& entries,
                        ListPaint& paint, DosFiles& files, Steps& steps);

}  // namespace dov
