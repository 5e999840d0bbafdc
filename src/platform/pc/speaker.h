// The PC speaker. Play returns when the tune has sounded (a foreground
// tune always takes its real length, sound device or not).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/pc/music.h"

namespace dov {

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Play(const Tune& tune) = 0;
  // The line input's beep: 800 Hz for a quarter of a second.
  virtual void Beep() = 0;
  // Stops whatever still sounds.
  virtual void Silence() = 0;
};

// Waits the tune's length without a sound. The wait is the thread's sleep
// unless another is given (a test's, which records the seconds asked for).
class SilentSpeaker : public Speaker {
 public:
  using Wait = std::function<void(double seconds)>;
  SilentSpeaker();
  explicit SilentSpeaker(Wait wait) : wait_(std::move(wait)) {}
  void Play(const Tune& tune) override;
  void Beep() override;
  void Silence() override {}

 private:
  Wait wait_;
};

// A square wave on the sound device (ALSA) where one opens, otherwise a
// silent wait of the same length. The device is opened (or found missing)
// here, once; no later call opens it. A failing device never stops the
// program.
std::unique_ptr<Speaker> MakeSoundDeviceSpeaker();

}  // namespace dov
