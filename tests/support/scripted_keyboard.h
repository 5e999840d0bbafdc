// A keyboard for tests: keys pressed deterministically, either when the
// program next waits for a key (or polls with nothing waiting), or at the
// n-th step boundary. It is the key feed of a real Keyboard, so the keys go
// through Keyboard::Press and the traps take F2 and F10 exactly as they take
// a real press. It converts to the Keyboard, so it stands wherever one is
// wanted (a Console).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/keyboard.h"
#include "support/keyboard_peer.h"

namespace dov {

// Thrown when the program waits for a key and the script has none left.
struct ScriptExhausted {};

class ScriptedKeyboard : public KeyFeed {
 public:
  explicit ScriptedKeyboard(KeyTraps& traps) : traps_(traps), keyboard_(traps, this) {}
  ScriptedKeyboard(const ScriptedKeyboard&) = delete;
  ScriptedKeyboard& operator=(const ScriptedKeyboard&) = delete;

  Keyboard& keyboard() { return keyboard_; }
  operator Keyboard&() { return keyboard_; }

  // Pressed one at a time, each when the program finds nothing waiting.
  void OnWait(PcKey key);
  void OnWait(std::initializer_list<PcKey> keys);
  void Type(std::string_view text);  // OnWait of each byte as an ordinary key
  // Pressed all together when the program next finds nothing waiting, as a
  // terminal delivers a paste or keys sent in one write.
  void Burst(std::vector<PcKey> keys);
  // Pressed at the n-th step boundary from now (n >= 1).
  void AtBoundary(std::int64_t n, PcKey key);
  // Presses a key now.
  void PressNow(PcKey key) { keyboard_.Press(key); }

  // Called each time the program finds nothing waiting, before the next
  // scripted key is pressed.
  std::function<void()> beforeIdle;

  std::int64_t boundaries() const { return boundaries_; }
  bool exhausted() const { return onWait_.empty() && atBoundary_.empty(); }

  // The keyboard's own calls, for tests that read it directly.
  std::string PollKey() { return keyboard_.PollKey(); }
  PcKey WaitKey() { return keyboard_.WaitKey(); }
  bool HasKey() { return testing::HasKey(keyboard_); }

  // KeyFeed
  bool Idle(bool blocking, int restMs) override;
  void AtStepBoundary() override;

 private:
  KeyTraps& traps_;
  Keyboard keyboard_;
  std::deque<std::vector<PcKey>> onWait_;          // each pressed at one wait
  std::multimap<std::int64_t, PcKey> atBoundary_;  // by absolute boundary number
  std::int64_t boundaries_ = 0;
};

}  // namespace dov
