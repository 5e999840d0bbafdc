// The keyboard buffer. A press is offered to the traps first; only a key
// that no trap takes reaches the buffer. PollKey rests up to a few
// milliseconds on the condition variable when nothing is waiting, so that
// the browser's polling loop does not spin; any press ends the rest at once.
#include "platform/pc/keyboard.h"

#include <chrono>

#include "platform/pc/dos_error.h"

namespace dov {

namespace {
constexpr int kPollRestMs = 20;
}

void Keyboard::Press(PcKey key) {
  if (!traps_.TakePress(key)) {
    std::lock_guard lock(mutex_);
    buffer_.push_back(key);
  }
  changed_.notify_all();
}

void Keyboard::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

std::string Keyboard::PollKey() {
  for (int pass = 0; pass < 2; ++pass) {
    {
      std::lock_guard lock(mutex_);
      if (!buffer_.empty()) {
        PcKey key = buffer_.front();
        buffer_.pop_front();
        return key.PollText();
      }
    }
    // No key will come any more (the terminal is gone): the program cannot
    // go on waiting for one.
    if (pass == 0 && !Idle(false, kPollRestMs)) throw DosError(err::kDeviceUnavailable);
  }
  return {};
}

PcKey Keyboard::WaitKey() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (!buffer_.empty()) {
        PcKey key = buffer_.front();
        buffer_.pop_front();
        return key;
      }
    }
    if (!Idle(true, 0)) throw DosError(err::kDeviceUnavailable);
  }
}

void Keyboard::Discard() {
  std::lock_guard lock(mutex_);
  buffer_.clear();
}

bool Keyboard::HasKey() {
  std::lock_guard lock(mutex_);
  return !buffer_.empty();
}

void Keyboard::Refuse() {
  refused_.fetch_add(1);
  changed_.notify_all();
}

bool Keyboard::Idle(bool blocking, int restMs) {
  if (beforeWait_) beforeWait_();
  std::unique_lock lock(mutex_);
  if (blocking) {
    // Wakes now and then, so that the screen is shown again after a resize
    // and a refused character is answered, while the program waits.
    while (!changed_.wait_for(lock, std::chrono::milliseconds(50),
                              [&] { return !buffer_.empty() || closed_ || refused_.load() > 0; })) {
      if (beforeWait_) {
        lock.unlock();
        beforeWait_();
        lock.lock();
      }
    }
    return !buffer_.empty() || !closed_;
  }
  changed_.wait_for(lock, std::chrono::milliseconds(restMs),
                    [&] { return !buffer_.empty() || closed_ || traps_.attention(); });
  return !closed_ || !buffer_.empty();
}

}  // namespace dov
