// ConsoleServices: the screen, the keyboard, the speaker and the key traps
// of the PC, as the program uses them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/pc/display.h"
#include "platform/pc/key_traps.h"
#include "platform/pc/music.h"
#include "platform/pc/screen.h"
#include "platform/pc/speaker.h"

namespace dov {

class Keyboard;

class Console {
 public:
  Console(Screen& screen, Keyboard& keyboard, Speaker& speaker, KeyTraps& traps,
          Display* display = nullptr);

  Screen& screen() { return screen_; }
  Keyboard& keyboard() { return keyboard_; }
  Speaker& speaker() { return speaker_; }
  KeyTraps& traps() { return traps_; }

  // Parses the tune (error 5 for bad notation), shows the screen, plays it
  // and returns when it has finished.
  void PlayTune(std::string_view tune);
  // "" when no key is waiting, else one or two characters.
  std::string PollKey();
  // Arms a trap: its handler first, then its state on.
  void TrapFunctionKey(TrapKey key, std::function<void()> handler);
  // The line input's beep: the speaker and the terminal bell, now.
  void Beep();
  // The same beep, when the keyboard next waits for a key: after the screen
  // is shown, and once for all the beeps asked for until then.
  void BeepSoon() { beepDue_ = true; }
  // Shows the screen on the display if it changed since it was last shown.
  void Present();

  MusicState& music() { return music_; }

 private:
  Screen& screen_;
  Keyboard& keyboard_;
  Speaker& speaker_;
  KeyTraps& traps_;
  Display* display_;
  MusicState music_;
  std::uint64_t shownVersion_ = ~std::uint64_t{0};
  bool beepDue_ = false;
};

}  // namespace dov
