// The browser loop: repaint the list, wait for a key, apply it, forever.
//
// The key wait polls the keyboard and passes a step boundary before every
// poll. Only during that wait may the F2 handler (the description editor)
// start; F10 ends the run at any boundary. The editor returns into the wait,
// which goes on without a repaint; an F2 pressed while the editor ran starts
// it again before the next key is read. The key read itself ignores a
// paste and makes Esc with a digit that function key (keyboard.h), so Esc 0
// leaves and Esc 2 describes where the terminal keeps F10 to itself.
//
// Enter shows on row 25 where the entry under the bar lives (where_row.h),
// and ends the wait like any other ordinary key; the next key, whatever it
// is (also one that is ignored), first puts the status line back and is
// then acted on as usual.
//
// PgUp keeps the bar on the entry of its row: when the window is clamped to
// the top, `selected` becomes the entry that the bar's row then shows
// (highlightRow - 2). So the bar always shows the entry of its own row.
//
// Keys for a long list: Home gives the starting view, End puts the bar on
// the last entry, and F3 finds the next entry whose text or description
// holds a typed text (find_prompt.h, entry_search.h) and shows it, moving
// only the bar when the entry is in the window, else placing the window so
// that the entry stands on the bar's row. A find that finds nothing beeps
// once. With no entries End puts the bar on row 3, entry 1: there is no
// last entry, and the bar never leaves the list's rows.
#include "browser/navigation.h"

#include <algorithm>
#include <optional>
#include <string>

#include "browser/entry_search.h"
#include "browser/list_window.h"
#include "platform/pc/keys.h"

namespace dov {

namespace {

// Marks the wait for a browser key while it lives.
class BrowserWaiting {
 public:
  explicit BrowserWaiting(BrowserSteps& steps) : steps_(steps) { steps_.SetWaitingForKey(true); }
  ~BrowserWaiting() { steps_.SetWaitingForKey(false); }
  BrowserWaiting(const BrowserWaiting&) = delete;
  BrowserWaiting& operator=(const BrowserWaiting&) = delete;

 private:
  BrowserSteps& steps_;
};

// An F2 pressed while the editor ran starts the editor again before the
// next key is read.
std::string WaitForKey(Console& console, BrowserSteps& steps) {
  BrowserWaiting waiting(steps);
  for (;;) {
    steps.ServiceTraps();
    if (steps.EditorDue()) continue;
    std::string key = console.PollKey();
    if (!key.empty()) return key;
  }
}

void MoveDown(ViewState& view, std::int64_t entryCount) {
  if (view.selected > entryCount) return;
  ++view.highlightRow;
  ++view.selected;
  if (view.highlightRow > 23) {
    view.highlightRow = 23;
    ++view.windowEnd;
  }
}

void MoveUp(ViewState& view) {
  --view.highlightRow;
  --view.selected;
  if (view.selected < 1) view.selected = 1;
  if (view.highlightRow < 3) {
    view.highlightRow = 3;
    --view.windowEnd;
    if (view.windowEnd < 24) view.windowEnd = 24;
  }
}

void PageUp(ViewState& view) {
  view.selected -= 24;
  if (view.selected < 2) view.selected = view.highlightRow - 2;
  view.windowEnd -= 24;
  if (view.windowEnd < 24) {
    view.windowEnd = 24;
    view.selected = view.highlightRow - 2;
  }
}

void PageDown(ViewState& view, std::int64_t entryCount) {
  if (view.selected > entryCount) return;
  view.selected += 24;
  view.windowEnd += 24;
}

// F3: the prompt, then the find from the entry after the bar.
void Find(Console& console, const EntryTable& entries, ViewState& view, FindState& find,
          BrowserSteps& steps) {
  const std::optional<Text> wanted = AskFindText(console, find, steps);
  if (!wanted) return;
  const std::int64_t found = FindEntry(entries, view.selected, *wanted);
  steps.ServiceTraps();
  if (found == 0) {
    console.Beep();
    return;
  }
  ShowEntry(view, found);
}

}  // namespace

void ShowEntry(ViewState& view, std::int64_t k) {
  if (k >= view.windowEnd - 23 && k <= view.windowEnd - 3) {
    view.highlightRow = k - view.windowEnd + 26;
  } else {
    view.windowEnd = k - view.highlightRow + 26;
    if (view.windowEnd < 24) {
      view.windowEnd = 24;
      view.highlightRow = k + 2;
    }
  }
  view.selected = k;
}

void ShowFirst(ViewState& view) { view = ViewState{4, 6, 24}; }

void ShowLast(ViewState& view, std::int64_t entryCount) {
  view.selected = std::max<std::int64_t>(1, entryCount - 1);
  view.windowEnd = std::max<std::int64_t>(24, view.selected + 3);
  view.highlightRow = view.selected - view.windowEnd + 26;
}

void RunBrowser(Console& console, const EntryTable& entries, ViewState& view, ListPaint& paint,
                FindState& find, BrowserSteps& steps, WhereRow* where) {
  for (;;) {
    RedrawList(console.screen(), entries, view, paint, steps);
    steps.ServiceTraps();
    HandleNavigationKey(console, entries, view, find, steps, where);
    steps.ServiceTraps();
  }
}

void HandleNavigationKey(Console& console, const EntryTable& entries, ViewState& view,
                         FindState& find, BrowserSteps& steps, WhereRow* where) {
  const std::int64_t entryCount = entries.entryCount;
  for (;;) {
    const std::string key = WaitForKey(console, steps);
    steps.ServiceTraps();
    if (where) {
      where->KeyRead(console.screen());
      if (key == "\r") where->Show(console.screen(), entries, view.selected);
    }
    if (key[0] != '\0') return;
    const unsigned char code = key.size() > 1 ? static_cast<unsigned char>(key[1]) : 0;
    switch (code) {
      case scan::kDown:
        MoveDown(view, entryCount);
        return;
      case scan::kUp:
        MoveUp(view);
        return;
      case scan::kPgUp:
        PageUp(view);
        return;
      case scan::kPgDn:
        PageDown(view, entryCount);
        return;
      case scan::kHome:
        ShowFirst(view);
        return;
      case scan::kEnd:
        ShowLast(view, entryCount);
        return;
      case scan::kF3:
        Find(console, entries, view, find, steps);
        return;
      default:
        break;  // any other extended key: keep waiting, no repaint
    }
  }
}

}  // namespace dov
