// A speaker for tests: lists what would have sounded and returns at once.
#pragma once

#include <functional>
#include <vector>

#include "platform/pc/speaker.h"

namespace dov {

class RecordingSpeaker : public Speaker {
 public:
  void Play(const Tune& tune) override {
    ++tunes;
    played.insert(played.end(), tune.tones.begin(), tune.tones.end());
    if (onPlay) onPlay();
  }
  void Beep() override { ++beeps; }
  void Silence() override { ++silences; }
  std::vector<Tone> played;
  int tunes = 0;
  int beeps = 0;
  int silences = 0;
  std::function<void()> onPlay;  // while a tune plays
};

}  // namespace dov
