// The browser loop and its navigation keys.
#pragma once

#include "browser/browser_steps.h"
#include "browser/list_paint.h"
#include "browser/view_state.h"
#include "index/entry_table.h"
#include "platform/pc/console.h"

namespace dov {

// Repaints the list and waits for a key, for ever.
[[noreturn]] void RunBrowser(Console& console, const EntryTable& entries, ViewState& view,
                             ListPaint& paint, BrowserSteps& steps);

// Waits for a key that ends the wait and applies it to view.
void HandleNavigationKey(Console& console, const EntryTable& entries, ViewState& view,
                         BrowserSteps& steps);

}  // namespace dov
