// The PC keyboard: a buffer of typed keys. Whoever reads the terminal (a
// thread of its own in the real program, a script in tests) calls Press; a
// trapped F2 or F10 never reaches the buffer. The program reads with PollKey
// (no wait) or WaitKey (the line input and the report's key wait).
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "platform/pc/key_traps.h"
#include "platform/pc/keys.h"

namespace dov {

class Keyboard {
 public:
  explicit Keyboard(KeyTraps& traps) : traps_(traps) {}
  virtual ~Keyboard() = default;

  // Input side, any thread: a trapped key sets its pending flag, any other
  // key goes into the buffer.
  void Press(PcKey key);

  // Program side. PollKey returns at once: "" when no key is waiting, else
  // the key's text (one character, or 0 and the scan code). It may rest a
  // few milliseconds when nothing is waiting, so that a polling loop does not
  // spin; it comes back early when a key or a trapped key arrives. Once the
  // input is closed and the buffer empty, it fails with error 68.
  std::string PollKey();
  // Blocks until a key is in the buffer and takes it.
  PcKey WaitKey();
  // Drops every key typed so far.
  void Discard();
  bool HasKey();

  // Called before the program waits or rests, so that the screen is shown.
  void SetBeforeWait(std::function<void()> f) { beforeWait_ = std::move(f); }
  // Called by the step boundary's slow path (a scripted keyboard counts).
  virtual void AtStepBoundary() {}
  // Ends the taking of keys (the run is ending).
  virtual void Stop() {}
  // Input side: no key will come any more (the terminal is gone). A blocking
  // wait then fails with error 68.
  void Close();
  // Input side: a typed character that the PC cannot hold (no code page 437
  // code). The main thread beeps for it at its next wait.
  void Refuse();
  // Program side: how many refusals came since the last call.
  int TakeRefused() { return refused_.exchange(0); }

 protected:
  // Called with no key in the buffer. A real keyboard waits for a press
  // (up to restMs when not blocking); a scripted one presses its next key.
  // Returns false when nothing can come any more (blocking waits then fail).
  virtual bool Idle(bool blocking, int restMs);
  // For subclasses that wait on the buffer.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<PcKey> buffer_;
  KeyTraps& traps_;
  std::function<void()> beforeWait_;
  bool closed_ = false;  // guarded by mutex_
  std::atomic<int> refused_{0};
};

}  // namespace dov
