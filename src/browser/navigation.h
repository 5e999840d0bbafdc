// The browser loop and its navigation keys.
#pragma once

#include "browser/browser_steps.h"
#include "browser/find_prompt.h"
#include "browser/list_paint.h"
#include "browser/view_state.h"
#include "browser/where_row.h"
#include "index/entry_table.h"
#include "platform/pc/console.h"

namespace dov {

// Repaints the list and waits for a key, for ever. With where, Enter shows
// where the entry under the bar lives.
[[noreturn]] void RunBrowser(Console& console, const EntryTable& entries, ViewState& view,
                             ListPaint& paint, FindState& find, BrowserSteps& steps,
                             WhereRow* where = nullptr);

// Waits for a key that ends the wait and applies it to view; F3 asks for a
// text on row 25 and finds it (the last text searched for is kept in find).
void HandleNavigationKey(Console& console, const EntryTable& entries, ViewState& view,
                         FindState& find, BrowserSteps& steps, WhereRow* where = nullptr);

// The bar on entry k: only the bar moves when k is in the window, else the
// window moves so that k stands on the bar's row (or, near the top, the
// window shows entries 1 to 21 and the bar stands on k's row).
void ShowEntry(ViewState& view, std::int64_t k);
// Home: the view the browser starts with.
void ShowFirst(ViewState& view);
// End: the bar on the last entry, the window ending with it where the list
// is longer than the window.
void ShowLast(ViewState& view, std::int64_t entryCount);

}  // namespace dov
