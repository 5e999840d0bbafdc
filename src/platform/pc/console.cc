// The console: the screen, keyboard, speaker and traps bound together, and
// the one place that decides when the screen is shown. The screen is shown
// before every wait of the keyboard and before a tune, and whenever the
// program asks with Present; a screen that has not changed since it was last
// shown is not shown again.
//
// Beeps for refused keys wait for the keyboard's next wait as well: the
// screen is shown first, then one beep sounds for every refusal since the
// last wait (typed characters the PC cannot hold included).
#include "platform/pc/console.h"

#include <utility>

#include "platform/pc/keyboard.h"

namespace dov {

std::string Console::PollKey() { return keyboard_.PollKey(); }

Console::Console(Screen& screen, Keyboard& keyboard, Speaker& speaker, KeyTraps& traps,
                 Display* display)
    : screen_(screen), keyboard_(keyboard), speaker_(speaker), traps_(traps), display_(display) {
  keyboard_.SetBeforeWait([this] {
    Present();
    if (keyboard_.TakeRefused() > 0) beepDue_ = true;
    if (beepDue_) {
      beepDue_ = false;
      Beep();
    }
  });
}

void Console::PlayTune(std::string_view tune) {
  Tune parsed = music_.Parse(tune);
  Present();
  speaker_.Play(parsed);
}

void Console::TrapFunctionKey(TrapKey key, std::function<void()> handler) {
  traps_.SetHandler(key, std::move(handler));
  traps_.SetState(key, TrapState::kOn);
}

// The bell rings first, so that it is heard together with the speaker's beep
// and not a quarter of a second after it.
void Console::Beep() {
  if (display_ != nullptr) display_->Bell();
  speaker_.Beep();
}

void Console::Present() {
  if (display_ == nullptr) return;
  if (screen_.version() == shownVersion_ && !display_->NeedsShow()) return;
  display_->Show(screen_);
  shownVersion_ = screen_.version();
}

}  // namespace dov
