// What tests ask of a Keyboard that the program never does: whether a typed
// key waits, without taking it (a poll would take it, or rest).
#pragma once

#include <mutex>

#include "platform/pc/keyboard.h"

namespace dov::testing {

struct KeyboardPeer {
  static bool HasKey(Keyboard& keyboard) {
    std::lock_guard lock(keyboard.mutex_);
    return keyboard.typed_ > 0;
  }
};

// True when a typed key is waiting.
inline bool HasKey(Keyboard& keyboard) { return KeyboardPeer::HasKey(keyboard); }

}  // namespace dov::testing
