// The music macro notation on arbitrary text. The input is cut at every
// byte 0 into tunes that one MusicState parses in turn, so that what a
// tune sets carries over to the next.
//
// Checked for every tune:
//  - Parse returns or raises DosError 5, nothing else;
//  - after an error the state is exactly as before the tune;
//  - every tone lasts a finite, non-negative time and its frequency is 0
//    (a rest) or within 30 Hz to 20 kHz;
//  - tempo, octave and length stay within 32-255, 0-6 and 1-64.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/pc/dos_error.h"
#include "platform/pc/music.h"

namespace {

[[noreturn]] void Fail(const char* what, double value) {
  std::fprintf(stderr, "music: %s (%g)\n", what, value);
  std::abort();
}

struct Settings {
  int tempo, octave, length;
  dov::MusicState::Articulation articulation;
  bool background;
  bool operator==(const Settings&) const = default;
};

Settings SettingsOf(const dov::MusicState& music) {
  return {music.tempo(), music.octave(), music.length(), music.articulation(), music.background()};
}

void CheckDuration(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0)
    Fail("a duration that is not finite and >= 0", seconds);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  dov::MusicState music;
  while (true) {
    std::size_t cut = rest.find('\0');
    std::string_view tune = rest.substr(0, cut);
    const Settings before = SettingsOf(music);
    try {
      dov::Tune parsed = music.Parse(tune);
      for (const dov::Tone& tone : parsed.tones) {
        CheckDuration(tone.soundSeconds);
        CheckDuration(tone.silenceSeconds);
        if (!(tone.frequency == 0 || (tone.frequency >= 30 && tone.frequency <= 20000)))
          Fail("a frequency out of range", tone.frequency);
      }
      if (parsed.background != music.background()) Fail("the tune's mode is not the state's", 0);
    } catch (const dov::DosError& error) {
      if (error.number() != 5) Fail("an error other than 5", error.number());
      if (!(SettingsOf(music) == before)) Fail("the state changed on an error", 0);
    }
    if (music.tempo() < 32 || music.tempo() > 255) Fail("tempo out of range", music.tempo());
    if (music.octave() < 0 || music.octave() > 6) Fail("octave out of range", music.octave());
    if (music.length() < 1 || music.length() > 64) Fail("length out of range", music.length());
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return 0;
}
