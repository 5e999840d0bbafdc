// The browser loop and its navigation keys.
#pragma once

#include "browser/browser_steps.h"
#include "browser/list_paint.h"
#include "browser/view_state.h"
#include "browser/where_row.h"
#include "index/entry_table.h"
#include "platform/pc/console.h"

namespace dov {

// Repaints the list and waits for a key, for ever. With where, Enter shows
// where the entry under the bar lives.
[[noreturn]] void RunBrowser(Console& console, const EntryTable& entries, ViewState& view,
                             ListPaint& paint, BrowserSteps& steps, WhereRow* where = nullptr);

// Waits for a key that ends the wait and applies it to view.
void HandleNavigationKey(Console& console, const EntryTable& entries, ViewState& view,
                         BrowserSteps& steps, WhereRow* where = nullptr);

}  // namespace dov
