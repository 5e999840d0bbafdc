// The browser loop: repaint the list, wait for a key, apply it, forever.
//
// The key wait polls the keyboard and passes a step boundary before every
// poll. Only during that wait may the F2 handler (the description editor)
// start; F10 ends the run at any boundary. The editor returns into the wait,
// which goes on without a repaint; an F2 pressed while the editor ran starts
// it again before the next key is read.
//
// PgUp keeps the bar on the entry of its row: when the window is clamped to
// the top, `selected` becomes the entry that the bar's row then shows
// (highlightRow - 2). So the bar always shows the entry of its own row.
#include "browser/navigation.h"

#include <string>

#include "app/program.h"
#include "browser/list_window.h"
#include "platform/pc/keys.h"

namespace dov {

namespace {

// Marks the program as waiting for a browser key while it lives.
class BrowserWaiting {
 public:
  explicit BrowserWaiting(ProgramState& state) : state_(state) { state_.browserWaiting = true; }
  ~BrowserWaiting() { state_.browserWaiting = false; }
  BrowserWaiting(const BrowserWaiting&) = delete;
  BrowserWaiting& operator=(const BrowserWaiting&) = delete;

 private:
  ProgramState& state_;
};

// True while an F2 press waits for its handler: one pressed while the
// editor ran starts the editor again before the next key is read.
bool EditorDue(Program& program) {
  const KeyTraps& traps = program.pc.traps();
  return !program.state.inErrorTrap && traps.state(TrapKey::kF2) == TrapState::kOn &&
         traps.pending(TrapKey::kF2);
}

std::string WaitForKey(Program& program) {
  BrowserWaiting waiting(program.state);
  for (;;) {
    program.ServiceTraps();
    if (EditorDue(program)) continue;
    std::string key = program.pc.console.PollKey();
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

}  // namespace

void RunBrowser(Program& program) {
  for (;;) {
    RedrawList(program);
    program.ServiceTraps();
    HandleNavigationKey(program);
    program.ServiceTraps();
  }
}

void HandleNavigationKey(Program& program) {
  ViewState& view = program.state.view;
  const std::int64_t entryCount = program.state.entries.entryCount;
  for (;;) {
    const std::string key = WaitForKey(program);
    program.ServiceTraps();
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
      default:
        break;  // any other extended key: keep waiting, no repaint
    }
  }
}

}  // namespace dov
