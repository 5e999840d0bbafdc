// The speaker on the sound device: a square wave at each tone's frequency,
// silence for rests and for the silent part of a note, 16-bit mono at
// 44100 Hz on ALSA's "default" device.
//
// The device is opened once, when the speaker is made (the program makes it
// before its run begins), and never again: no tune, the error trap's
// included, ever starts the sound library, whose start reads its whole
// configuration and can fail badly when memory is short. When it cannot be
// opened, or a write fails and cannot be recovered, the speaker goes on
// without it: the rest of that tune and every later one is a silent wait of
// the same length. ALSA's own error messages are switched off, so nothing
// ever reaches the terminal.
//
// A foreground tune returns when it has been played and never earlier than
// its real length. A background tune (MB) is played by a thread of its own
// and Play returns at once; the next tune or beep waits for it to finish, as
// the PC's note queue would, and Silence cuts it short. Without a device a
// background tune is not waited for at all.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/pc/speaker.h"

namespace dov {

namespace {

constexpr unsigned kRate = 44100;
constexpr unsigned kLatencyMicros = 100000;
constexpr std::int16_t kAmplitude = 5000;
constexpr std::size_t kChunkFrames = 1024;

using Clock = std::chrono::steady_clock;

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

double Seconds(const std::vector<Tone>& tones) {
  double seconds = 0;
  for (const Tone& tone : tones) seconds += tone.soundSeconds + tone.silenceSeconds;
  return seconds;
}

Clock::time_point After(Clock::time_point start, double seconds) {
  return start +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

class AlsaSpeaker : public Speaker {
 public:
  AlsaSpeaker() { Open(); }
  ~AlsaSpeaker() override {
    Silence();
    if (pcm_ != nullptr) snd_pcm_close(pcm_);
  }

  void Play(const Tune& tune) override {
    Finish();
    if (tune.background) {
      if (!Open()) return;
      background_ = std::thread([this, tones = tune.tones] { Sound(tones, false); });
      return;
    }
    Sound(tune.tones, true);
  }

  void Beep() override {
    Finish();
    Sound({Tone{800, 0.25, 0}}, true);
  }

  void Silence() override {
    stop_.store(true);
    Finish();
    stop_.store(false);
    if (pcm_ != nullptr) {
      snd_pcm_drop(pcm_);
      snd_pcm_prepare(pcm_);
    }
  }

 private:
  // Waits for a background tune still playing.
  void Finish() {
    if (background_.joinable()) background_.join();
  }

  // Once: true while the device is open.
  bool Open() {
    if (pcm_ != nullptr) return true;
    if (unavailable_) return false;
    unavailable_ = true;
    snd_lib_error_set_handler(&QuietAlsa);
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
    if (snd_pcm_nonblock(pcm, 0) < 0 ||
        snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1,
                           kLatencyMicros) < 0) {
      snd_pcm_close(pcm);
      return false;
    }
    pcm_ = pcm;
    unavailable_ = false;
    return true;
  }

  void Drop() {
    snd_pcm_close(pcm_);
    pcm_ = nullptr;
    unavailable_ = true;
  }

  // Writes frames; false when the device failed (and is now given up).
  bool Write(const std::int16_t* frames, std::size_t count) {
    while (count > 0) {
      snd_pcm_sframes_t done = snd_pcm_writei(pcm_, frames, count);
      if (done < 0) {
        if (snd_pcm_recover(pcm_, static_cast<int>(done), 1) < 0) {
          Drop();
          return false;
        }
        continue;
      }
      frames += done;
      count -= static_cast<std::size_t>(done);
    }
    return true;
  }

  // Plays the tones; with wait, returns when they have been heard and no
  // earlier than their length.
  void Sound(const std::vector<Tone>& tones, bool wait) {
    Clock::time_point start = Clock::now();
    Clock::time_point end = After(start, Seconds(tones));
    if (Open() && Generate(tones) && wait) {
      if (snd_pcm_drain(pcm_) < 0 || snd_pcm_prepare(pcm_) < 0) Drop();
    }
    if (wait) std::this_thread::sleep_until(end);
  }

  // False when the device failed or the tune was stopped.
  bool Generate(const std::vector<Tone>& tones) {
    std::vector<std::int16_t> chunk;
    chunk.reserve(kChunkFrames);
    double phase = 0;
    double elapsed = 0;        // seconds of the tune laid out so far
    std::uint64_t frames = 0;  // frames written so far
    auto emit = [&](double frequency, double seconds) {
      elapsed += seconds;
      auto until = static_cast<std::uint64_t>(std::llround(elapsed * kRate));
      double step = frequency / kRate;
      while (frames < until) {
        if (stop_.load()) return false;
        std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(until - frames, kChunkFrames));
        chunk.assign(n, 0);
        if (frequency > 0) {
          for (std::int16_t& sample : chunk) {
            sample = phase < 0.5 ? kAmplitude : static_cast<std::int16_t>(-kAmplitude);
            phase += step;
            if (phase >= 1) phase -= std::floor(phase);
          }
        }
        if (!Write(chunk.data(), n)) return false;
        frames += n;
      }
      return true;
    };
    for (const Tone& tone : tones) {
      if (!emit(tone.frequency, tone.soundSeconds) || !emit(0, tone.silenceSeconds)) return false;
    }
    return true;
  }

  snd_pcm_t* pcm_ = nullptr;
  bool unavailable_ = false;
  std::atomic<bool> stop_{false};
  std::thread background_;
};

}  // namespace

std::unique_ptr<Speaker> MakeSoundDeviceSpeaker() { return std::make_unique<AlsaSpeaker>(); }

}  // namespace dov
