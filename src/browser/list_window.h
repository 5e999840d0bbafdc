// The list window: 21 entries on rows 3 to 23 and the highlight bar.
#pragma once

#include "browser/view_state.h"
#include "index/entry_table.h"
#include "index/steps.h"
#include "platform/pc/screen.h"

namespace dov {

void RedrawList(Screen& screen, const EntryTable& entries, const ViewState& view, Steps& steps);

}  // namespace dov
