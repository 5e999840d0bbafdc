// The steps around a phase run alone, with no program and no disk: step
// boundaries that start nothing and progress steps counted.
#pragma once

#include <cstdint>
#include <functional>

#include "index/steps.h"
#include "platform/pc/key_traps.h"

namespace dov::testing {

struct StepsTraps {
  KeyTraps traps;  // never pressed unless a test presses them
};

class CountingSteps : private StepsTraps, public Steps {
 public:
  CountingSteps() : Steps(StepsTraps::traps) {}
  void ProgressStep() override {
    ++progressSteps;
    if (onProgress) onProgress();
  }
  // Boundaries are counted only while this is on (every boundary then takes
  // the slow path, as with a key pending).
  void WatchBoundaries(bool on) { traps.SetWatchBoundaries(on); }

  int progressSteps = 0;
  std::int64_t boundaries = 0;
  std::function<void()> onProgress;

 protected:
  void ServePendingTraps() override { ++boundaries; }
};

}  // namespace dov::testing
