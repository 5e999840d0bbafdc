/*
 * Holds two scripts: groups of keys for waits, taken in order, and single keys filed under a step
 * boundary number. Idle presses one group per call, and AtStepBoundary presses the keys that are
 * due.
 */
#include "support/scripted_keyboard.h"

namespace dov {

void ScriptedKeyboard::OnWait(PcKey key) { onWait_.push_back({key}); }

void ScriptedKeyboard::OnWait(std::initializer_list<PcKey> keys) {
  for (PcKey key : keys) onWait_.push_back({key});
}

void ScriptedKeyboard::Type(std::string_view text) {
  for (char c : text) onWait_.push_back({Ordinary(static_cast<std::uint8_t>(c))});
}

void ScriptedKeyboard::Burst(std::vector<PcKey> keys) { onWait_.push_back(std::move(keys)); }

void ScriptedKeyboard::AtBoundary(std::int64_t n, PcKey key) {
  // Stored as an absolute number: with 4 boundaries counted, n = 2 gives 6.
  atBoundary_.emplace(boundaries_ + n, key);
  traps_.SetWatchBoundaries(true);
}

void ScriptedKeyboard::AtStepBoundary() {
  // Boundaries are counted only while a key is scheduled, so boundaries_ is no total of steps.
  if (atBoundary_.empty()) return;
  ++boundaries_;
  while (!atBoundary_.empty() && atBoundary_.begin()->first <= boundaries_) {
    PcKey key = atBoundary_.begin()->second;
    atBoundary_.erase(atBoundary_.begin());
    keyboard_.Press(key);
  }
  if (atBoundary_.empty()) traps_.SetWatchBoundaries(false);
}

bool ScriptedKeyboard::Idle(bool blocking, int /*restMs*/) {
  if (beforeIdle) beforeIdle();
  if (!onWait_.empty()) {
    std::vector<PcKey> keys = std::move(onWait_.front());
    onWait_.pop_front();
    keyboard_.Press(keys);
    return true;
  }
  // A polling loop passes step boundaries, where scheduled keys still come.
  if (!blocking && !atBoundary_.empty()) return true;
  throw ScriptExhausted{};
}

}  // namespace dov
