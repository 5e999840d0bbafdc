// The PC keyboard: typed keys and the marks of trapped keys, served in the order
// they were pressed; a trapped press never reaches a key read.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc/key_traps.h"
#include "platform/pc/keys.h"

namespace dov {

namespace testing {
struct KeyboardPeer;
}

class KeyFeed {
 public:
  virtual ~KeyFeed() = default;
  // The program found no key to read. The feed presses its next keys now
  // (Keyboard::Press) and returns true, or returns false when no key can
  // come any more. blocking: the program waits for a key, else it polls and
  // may rest up to restMs.
  virtual bool Idle(bool blocking, int restMs) = 0;
  // The program passes a step boundary (its slow path).
  virtual void AtStepBoundary() {}
};

class Keyboard {
 public:
  explicit Keyboard(KeyTraps& traps, KeyFeed* feed = nullptr) : traps_(traps), feed_(feed) {}
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // Input side, any thread. Several keys pressed together (one read from
  // the terminal) go in at once, so that the program sees them as one burst.
  void Press(PcKey key);
  void Press(const std::vector<PcKey>& keys);
  // Input side: the keys of one paste; cut when it held more than them.
  void Paste(const std::vector<PcKey>& keys, bool cut);

  // Program side. PollKey returns at once: "" when no key is waiting (or a
  // trapped key pressed before the next one waits for its handler), else the
  // key's text (one character, or 0 and the scan code). It may rest a few
  // milliseconds when nothing is waiting, so that a polling loop does not
  // spin; it comes back early when a key or a trapped key arrives. Once the
  // input is closed and nothing is waiting, it fails with error 68.
  std::string PollKey();
  // Blocks until a typed key is waiting and takes it.
  PcKey WaitKey();
  // The same, but a press of stop's trap that comes before the next typed
  // key ends the wait: nullopt, and the press stays for its handler.
  std::optional<PcKey> WaitKeyUnless(TrapKey stop);
  // Drops every key typed so far (the marks of trapped keys stay).
  void Discard();
  // The step boundary starts the handler of this trap: its due marks go.
  void TrapStarted(TrapKey key);

  // Called before the program waits or rests, so that the screen is shown.
  void SetBeforeWait(std::function<void()> f) { beforeWait_ = std::move(f); }
  // Called by the step boundary's slow path.
  void AtStepBoundary() {
    if (feed_ != nullptr) feed_->AtStepBoundary();
  }
  // Ends the taking of keys (the run is ending): later presses are dropped.
  void Stop();
  // Input side: no key will come any more (the terminal is gone). A blocking
  // wait then fails with error 68.
  void Close();
  // Input side: a typed character that the PC cannot hold (no code page 437
  // code). The main thread beeps for it at its next wait.
  void Refuse();
  // Program side: how many refusals came since the last call.
  int TakeRefused() { return refused_.exchange(0); }

 private:
  // Tests look at the queue without taking a key.
  friend struct testing::KeyboardPeer;

  // A typed key, or the mark of a trapped key's press.
  struct Entry {
    PcKey key;
    bool trap = false;
    TrapKey which = TrapKey::kF2;
    bool due = false;  // a mark whose handler may start
    std::uint64_t order = 0;
    bool paste = false;
    bool cut = false;  // the last key of a paste that held more
  };

  void PressLocked(PcKey key);  // mutex_ held
  void MakeDue(Entry& mark);    // mutex_ held
  // The front of the queue is Esc: as the browser reads it, with the key
  // after it (mutex_ held). False while that key has not come.
  bool TakeEscape(std::string& text);
  // The browser reads function key F1 to F10 (number 1 to 10): its text, or
  // "" and a press of its trap in its place (mutex_ held).
  std::string FunctionKeyRead(int number);
  bool EscapeWaits() const;  // only an Esc waits, for the key after it (mutex_ held)
  void PopFront();           // a typed key (mutex_ held)
  // WaitKey's work: the next typed key, or nullopt at a mark of stop.
  std::optional<PcKey> TakeTyped(std::optional<TrapKey> stop);
  bool StopMarkWaits() const;  // a mark of stopAt_ is in the queue (mutex_ held)
  // No key waiting: a feed presses the next ones, or the keyboard waits for
  // a press (up to restMs when not blocking). False when none can come.
  bool Idle(bool blocking, int restMs);

  KeyTraps& traps_;
  KeyFeed* feed_;
  std::function<void()> beforeWait_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_:
  std::deque<Entry> queue_;
  std::size_t typed_ = 0;    // typed keys in the queue
  std::size_t waiting_ = 0;  // typed keys and marks not yet due
  bool reading_ = false;     // the program has read keys: presses take their turn
  bool closed_ = false;
  bool stopped_ = false;
  std::optional<TrapKey> stopAt_;  // the trap that ends the current WaitKeyUnless
  std::uint64_t presses_ = 0;
  std::atomic<int> refused_{0};
};

}  // namespace dov
