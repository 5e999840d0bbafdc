// The list window: 21 entries on rows 3 to 23 and the highlight bar.
#pragma once

#include "browser/list_paint.h"
#include "browser/view_state.h"
#include "index/entry_table.h"
#include "index/steps.h"
#include "platform/pc/screen.h"

namespace dov {

// Paints the 21 rows of the window and the highlight bar, noting in paint
// what each row shows; first the title line, frame and status line when the
// editor has been at work since the last repaint.
void RedrawList(Screen& screen, const EntryTable& entries, const ViewState& view, ListPaint& paint,
                Steps& steps);

}  // namespace dov
