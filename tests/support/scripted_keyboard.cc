#include "support/scripted_keyboard.h"

namespace dov {

void ScriptedKeyboard::OnWait(PcKey key) { onWait_.push_back(key); }

void ScriptedKeyboard::OnWait(std::initializer_list<PcKey> keys) {
  for (PcKey key : keys) onWait_.push_back(key);
}

void ScriptedKeyboard::Type(std::string_view text) {
  for (char c : text) onWait_.push_back(Ordinary(static_cast<std::uint8_t>(c)));
}

void ScriptedKeyboard::AtBoundary(std::int64_t n, PcKey key) {
  atBoundary_.emplace(boundaries_ + n, key);
  traps_.SetWatchBoundaries(true);
}

void ScriptedKeyboard::AtStepBoundary() {
  if (atBoundary_.empty()) return;
  ++boundaries_;
  while (!atBoundary_.empty() && atBoundary_.begin()->first <= boundaries_) {
    PcKey key = atBoundary_.begin()->second;
    atBoundary_.erase(atBoundary_.begin());
    Press(key);
  }
  if (atBoundary_.empty()) traps_.SetWatchBoundaries(false);
}

bool ScriptedKeyboard::Idle(bool blocking, int /*restMs*/) {
  if (beforeWait_) beforeWait_();
  if (!onWait_.empty()) {
    PcKey key = onWait_.front();
    onWait_.pop_front();
    Press(key);
    return true;
  }
  // A polling loop passes step boundaries, where scheduled keys still come.
  if (!blocking && !atBoundary_.empty()) return true;
  throw ScriptExhausted{};
}

}  // namespace dov
