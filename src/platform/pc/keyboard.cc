// The keyboard buffer: one queue of typed keys and marks of trapped keys,
// under one mutex. A press is offered to the traps first; a key that no trap
// takes is a typed key. PollKey rests up to a few milliseconds on the
// condition variable when nothing is waiting, so that the browser's polling
// loop does not spin; any press ends the rest at once.
//
// The PC keyboard: the keys typed, in the order they were pressed.
//
// Whoever reads the terminal (a thread of its own in the real program)
// calls Press. A press of a trapped key (F2, F10) is never returned by a key
// read; it keeps its place among the typed keys as a mark, and it sets its
// trap's pending flag once it is due, so that its handler starts at the next
// step boundary. The program reads with PollKey (the browser's key wait, no
// wait) or WaitKey (the line input and the report's key wait).
//
// Keys are served in the order they were pressed, trapped keys included:
//  - A trapped press is due at once when no typed key and no other mark that
//    is not yet due waits before it, and always before the program has read
//    its first key (so F10 during start-up ends the run at the next step
//    boundary, whatever was typed before it).
//  - Otherwise it takes its turn: it becomes due when a key read reaches it.
//    PollKey returns nothing pressed after a mark: it makes a mark at the
//    front due and returns "" until the trap's handler has started, so the
//    keys typed after F2 reach the description input. WaitKey passes marks
//    (the keys typed after them go on into the line) and makes each mark it
//    passes due, so an F10 typed into the line takes effect at the boundary
//    after Enter, and an F10 sent after Enter only once the browser reads.
//    WaitKeyUnless (a prompt's wait) passes marks as WaitKey does, but at a
//    mark of the trap it names it makes the mark due and ends the wait, so
//    that the prompt closes and the handler starts at the next boundary.
//  - When a trap's handler starts (TrapStarted), its due marks are gone:
//    several presses before the handler starts count as one. A press that
//    is due at once while a due mark of the same key waits adds nothing.
//
// A paste (Paste) is typed keys that only the line input takes: the browser's
// PollKey drops a paste whole. A paste that held more than its keys beeps
// once, when the line input has taken its last key.
//
// In the browser (PollKey) Esc and a digit typed after it are that function
// key, F1 to F9 and F10 for 0, for terminals that keep F10 to themselves:
// the Esc waits for the key after it, and the pair is a trapped press where
// the function key's trap takes it. Alt with a digit (what a terminal sends
// for Esc and the digit typed together) is that function key there too.
// WaitKey returns all these keys as they are: the line input erases its line
// for an Esc and beeps for Alt with a digit.
//
// A key feed is where keys come from when the program finds none waiting
// (a script in tests); without one the keyboard waits for presses from
// another thread.
#include "platform/pc/keyboard.h"

#include <algorithm>
#include <chrono>

#include "platform/pc/dos_error.h"

namespace dov {

namespace {
constexpr int kPollRestMs = 20;
}

void Keyboard::Press(PcKey key) {
  {
    std::lock_guard lock(mutex_);
    PressLocked(key);
  }
  changed_.notify_all();
}

void Keyboard::Press(const std::vector<PcKey>& keys) {
  if (keys.empty()) return;
  {
    std::lock_guard lock(mutex_);
    for (PcKey key : keys) PressLocked(key);
  }
  changed_.notify_all();
}

void Keyboard::Paste(const std::vector<PcKey>& keys, bool cut) {
  if (keys.empty()) {
    if (cut) Refuse();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    for (PcKey key : keys) {
      Entry entry{key};
      entry.paste = true;
      queue_.push_back(entry);
    }
    queue_.back().cut = cut;
    typed_ += keys.size();
    waiting_ += keys.size();
  }
  changed_.notify_all();
}

void Keyboard::PressLocked(PcKey key) {
  if (stopped_) return;
  auto trap = traps_.Takes(key);
  if (!trap) {
    queue_.push_back(Entry{key});
    ++typed_;
    ++waiting_;
    return;
  }
  const bool dueNow = !reading_ || waiting_ == 0;
  if (dueNow && std::any_of(queue_.begin(), queue_.end(),
                            [&](const Entry& e) { return e.trap && e.which == *trap && e.due; })) {
    return;  // the handler has not started since the last press
  }
  Entry mark{key, true, *trap, false, ++presses_};
  ++waiting_;
  queue_.push_back(mark);
  if (dueNow) MakeDue(queue_.back());
}

void Keyboard::MakeDue(Entry& mark) {
  mark.due = true;
  --waiting_;
  traps_.SetPending(mark.which, mark.order);
}

void Keyboard::TrapStarted(TrapKey key) {
  std::lock_guard lock(mutex_);
  std::erase_if(queue_, [&](const Entry& e) { return e.trap && e.which == key && e.due; });
  traps_.ClearPending(key);
}

void Keyboard::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

void Keyboard::Stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
}

void Keyboard::PopFront() {
  queue_.pop_front();
  --typed_;
  --waiting_;
}

bool Keyboard::EscapeWaits() const {
  return queue_.size() == 1 && !queue_.front().trap && queue_.front().key == Ordinary(ctrl::kEsc) &&
         !closed_;
}

bool Keyboard::TakeEscape(std::string& text) {
  if (EscapeWaits()) return false;
  if (queue_.size() < 2) {
    text = queue_.front().key.PollText();
    PopFront();
    return true;
  }
  const Entry& next = queue_[1];
  const bool digit =
      !next.trap && !next.paste && !next.key.glyph && next.key.code >= '0' && next.key.code <= '9';
  if (!digit) {
    text = queue_.front().key.PollText();
    PopFront();
    return true;
  }
  const int number = next.key.code == '0' ? 10 : next.key.code - '0';
  PopFront();
  PopFront();
  text = FunctionKeyRead(number);
  return true;
}

std::string Keyboard::FunctionKeyRead(int number) {
  const PcKey function = Extended(static_cast<std::uint8_t>(scan::kF1 + number - 1));
  if (auto trap = traps_.Takes(function)) {
    // A press of the trapped key, here, where its keys were.
    if (std::none_of(queue_.begin(), queue_.end(),
                     [&](const Entry& e) { return e.trap && e.which == *trap && e.due; })) {
      ++waiting_;
      queue_.push_front(Entry{function, true, *trap, false, ++presses_});
      MakeDue(queue_.front());
    }
    return {};
  }
  return function.PollText();
}

std::string Keyboard::PollKey() {
  for (int pass = 0; pass < 2; ++pass) {
    {
      std::lock_guard lock(mutex_);
      reading_ = true;
      // The browser ignores a paste whole.
      while (!queue_.empty() && queue_.front().paste) PopFront();
      if (!queue_.empty()) {
        Entry& front = queue_.front();
        if (front.trap) {
          // Nothing pressed after it is read before its handler starts.
          if (!front.due) MakeDue(front);
          return {};
        }
        if (front.key == Ordinary(ctrl::kEsc)) {
          std::string text;
          if (TakeEscape(text)) return text;
        } else if (front.key.extended() && front.key.scan >= scan::kAlt1 &&
                   front.key.scan <= scan::kAlt0) {
          const int number = front.key.scan - scan::kAlt1 + 1;
          PopFront();
          return FunctionKeyRead(number);
        } else {
          PcKey key = front.key;
          PopFront();
          return key.PollText();
        }
      }
    }
    // No key will come any more (the terminal is gone): the program cannot
    // go on waiting for one.
    if (pass == 0 && !Idle(false, kPollRestMs)) throw DosError(err::kDeviceUnavailable);
  }
  return {};
}

PcKey Keyboard::WaitKey() { return *TakeTyped(std::nullopt); }

std::optional<PcKey> Keyboard::WaitKeyUnless(TrapKey stop) { return TakeTyped(stop); }

std::optional<PcKey> Keyboard::TakeTyped(std::optional<TrapKey> stop) {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      reading_ = true;
      stopAt_ = stop;
      for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (it->trap) {
          if (!it->due) MakeDue(*it);
          if (stop && it->which == *stop) {
            stopAt_.reset();
            return std::nullopt;
          }
          continue;
        }
        PcKey key = it->key;
        if (it->cut) Refuse();
        queue_.erase(it);
        --typed_;
        --waiting_;
        stopAt_.reset();
        return key;
      }
    }
    if (!Idle(true, 0)) {
      std::lock_guard lock(mutex_);
      stopAt_.reset();
      throw DosError(err::kDeviceUnavailable);
    }
  }
}

bool Keyboard::StopMarkWaits() const {
  return stopAt_ && std::any_of(queue_.begin(), queue_.end(),
                                [&](const Entry& e) { return e.trap && e.which == *stopAt_; });
}

void Keyboard::Discard() {
  std::lock_guard lock(mutex_);
  std::erase_if(queue_, [](const Entry& e) { return !e.trap; });
  typed_ = 0;
  waiting_ = static_cast<std::size_t>(
      std::count_if(queue_.begin(), queue_.end(), [](const Entry& e) { return !e.due; }));
}

void Keyboard::Refuse() {
  refused_.fetch_add(1);
  changed_.notify_all();
}

bool Keyboard::Idle(bool blocking, int restMs) {
  if (beforeWait_) beforeWait_();
  if (feed_ != nullptr) return feed_->Idle(blocking, restMs);
  std::unique_lock lock(mutex_);
  if (blocking) {
    // Wakes now and then, so that the screen is shown again after a resize
    // and a refused character is answered, while the program waits.
    while (!changed_.wait_for(lock, std::chrono::milliseconds(50), [&] {
      return typed_ > 0 || closed_ || refused_.load() > 0 || StopMarkWaits();
    })) {
      if (beforeWait_) {
        lock.unlock();
        beforeWait_();
        lock.lock();
      }
    }
    return typed_ > 0 || StopMarkWaits() || !closed_;
  }
  changed_.wait_for(lock, std::chrono::milliseconds(restMs), [&] {
    return (!queue_.empty() && !EscapeWaits()) || closed_ || traps_.attention();
  });
  return !closed_ || !queue_.empty();
}

}  // namespace dov
