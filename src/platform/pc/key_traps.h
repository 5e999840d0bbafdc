// The two function-key traps (F2 and F10). The keyboard asks Takes at the
// moment of a press, from whatever thread reads the terminal, and sets a
// trap's pending flag when its press is due (keyboard.h says when); the
// program services pending traps at its step boundaries. The only thing the
// two sides share are atomic flags.
//
// The step boundary tests one flag, attention, which is up only while a
// handler could start: a trap pending with its state on, and for F2 only
// while the program allows the description editor to start (while the
// browser waits for a key). An F2 pressed during index building therefore
// costs the boundaries nothing until the browser waits.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/pc/keys.h"

namespace dov {

enum class TrapState : int { kOff = 0, kOn = 1, kHeld = 2 };

class KeyTraps {
 public:
  // --- program side (main thread) ---
  void SetHandler(TrapKey key, std::function<void()> handler) {
    slot(key).handler = std::move(handler);
  }
  const std::function<void()>& handler(TrapKey key) const { return slot(key).handler; }
  void SetState(TrapKey key, TrapState state) {
    slot(key).state.store(state);
    Recompute();
  }
  TrapState state(TrapKey key) const { return slot(key).state.load(); }
  bool pending(TrapKey key) const { return slot(key).pending.load(); }
  // The order of the press that set the flag: lower was pressed first.
  std::uint64_t pressOrder(TrapKey key) const { return slot(key).order.load(); }
  void ClearPending(TrapKey key) {
    slot(key).pending.store(false);
    Recompute();
  }
  // Whether a pending F2 may start its handler now.
  void SetF2Allowed(bool allowed) {
    f2Allowed_.store(allowed);
    Recompute();
  }
  // The step boundary's one test: true when a trap's handler could start or
  // a test keyboard wants to see step boundaries.
  bool attention() const { return attention_.load(std::memory_order_relaxed); }
  // A scripted keyboard keeps the slow path on while it has keys scheduled
  // for a step boundary.
  void SetWatchBoundaries(bool on) {
    watch_.store(on);
    Recompute();
  }

  // --- keyboard side (any thread) ---
  // While a command line runs no key is taken.
  void SetSuspended(bool suspended) { suspended_.store(suspended); }
  bool suspended() const { return suspended_.load(); }
  // The trap that takes a press of this key (F2 or F10 with any modifier,
  // while its trap is on or held and no command runs), or nullopt.
  std::optional<TrapKey> Takes(PcKey key) const {
    auto which = TrapKeyOf(key);
    if (!which || suspended_.load()) return std::nullopt;
    if (slot(*which).state.load() == TrapState::kOff) return std::nullopt;
    return which;
  }
  // The trap's press is due: its handler starts at the next boundary. order
  // tells which press came first when both traps are pending; several
  // presses before the handler starts count as one (the first one's order).
  void SetPending(TrapKey key, std::uint64_t order) {
    Slot& s = slot(key);
    if (!s.pending.load()) {
      s.order.store(order);
      s.pending.store(true);
    }
    Recompute();
  }

 private:
  struct Slot {
    std::function<void()> handler;
    std::atomic<TrapState> state{TrapState::kOff};
    std::atomic<bool> pending{false};
    std::atomic<std::uint64_t> order{0};
  };
  Slot& slot(TrapKey key) { return slots_[static_cast<int>(key)]; }
  const Slot& slot(TrapKey key) const { return slots_[static_cast<int>(key)]; }
  bool Startable(TrapKey key) const {
    const Slot& s = slot(key);
    return s.pending.load() && s.state.load() == TrapState::kOn &&
           (key != TrapKey::kF2 || f2Allowed_.load());
  }
  bool Wanted() const {
    return watch_.load() || Startable(TrapKey::kF2) || Startable(TrapKey::kF10);
  }
  // Both sides call it. A change that lands between another caller's reads
  // and its store is caught by the second look: attention may stay up a
  // moment too long (the boundary then finds nothing to start), never down.
  void Recompute() {
    const bool want = Wanted();
    attention_.store(want);
    if (!want && Wanted()) attention_.store(true);
  }

  Slot slots_[2];
  std::atomic<bool> attention_{false};
  std::atomic<bool> watch_{false};
  std::atomic<bool> suspended_{false};
  std::atomic<bool> f2Allowed_{true};
};

}  // namespace dov
