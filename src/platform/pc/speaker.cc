// The speakers without a sound device. A background tune (MB) is not waited
// for: nothing sounds, so Play returns at once; a foreground tune and the beep
// take their real length.
#include "platform/pc/speaker.h"

#include <chrono>
#include <thread>

namespace dov {

SilentSpeaker::SilentSpeaker()
    : wait_([](double seconds) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
      }) {}

void SilentSpeaker::Play(const Tune& tune) {
  if (tune.background) return;
  double seconds = 0;
  for (const Tone& tone : tune.tones) seconds += tone.soundSeconds + tone.silenceSeconds;
  if (seconds > 0) wait_(seconds);
}

void SilentSpeaker::Beep() { wait_(0.25); }

}  // namespace dov
