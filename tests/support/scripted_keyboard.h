// A keyboard for tests: keys pressed deterministically, either when the
// program next waits for a key (or polls with an empty buffer), or at the
// n-th step boundary. Pressed keys go through Keyboard::Press, so the traps
// take F2 and F10 exactly as they take a real press.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <string_view>

#include "platform/pc/keyboard.h"

namespace dov {

// Thrown when the program waits for a key and the script has none left.
struct ScriptExhausted {};

class ScriptedKeyboard : public Keyboard {
 public:
  explicit ScriptedKeyboard(KeyTraps& traps) : Keyboard(traps) {}

  // Pressed one at a time, each when the program finds the buffer empty.
  void OnWait(PcKey key);
  void OnWait(std::initializer_list<PcKey> keys);
  void Type(std::string_view text);  // OnWait of each byte as an ordinary key
  // Pressed at the n-th step boundary from now (n >= 1).
  void AtBoundary(std::int64_t n, PcKey key);
  // Presses a key now.
  void PressNow(PcKey key) { Press(key); }

  std::int64_t boundaries() const { return boundaries_; }
  bool exhausted() const { return onWait_.empty() && atBoundary_.empty(); }

  void AtStepBoundary() override;

 protected:
  bool Idle(bool blocking, int restMs) override;

 private:
  std::deque<PcKey> onWait_;
  std::multimap<std::int64_t, PcKey> atBoundary_;  // by absolute boundary number
  std::int64_t boundaries_ = 0;
};

}  // namespace dov
