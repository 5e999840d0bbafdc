// The music macro notation of the PC's PLAY statement, turned into tones.
// Tempo, octave, note length, articulation and foreground/background mode
// persist from one tune to the next. Anything the notation does not allow is
// error 5.
#pragma once

#include <string_view>
#include <vector>

namespace dov {

struct Tone {
  double frequency = 0;       // Hz; 0 for a rest
  double soundSeconds = 0;    // how long it sounds
  double silenceSeconds = 0;  // the rest of its length
  bool operator==(const Tone&) const = default;
};

struct Tune {
  std::vector<Tone> tones;
  bool background = false;  // MB: the caller need not wait
};

class MusicState {
 public:
  enum class Articulation { kNormal, kLegato, kStaccato };  // MN 7/8, ML all, MS 3/4

  // Parses the whole tune before anything is played; on error 5 the state
  // is left as it was.
  Tune Parse(std::string_view text);

  int tempo() const { return tempo_; }
  int octave() const { return octave_; }
  int length() const { return length_; }
  Articulation articulation() const { return articulation_; }
  bool background() const { return background_; }

 private:
  int tempo_ = 120;
  int octave_ = 4;
  int length_ = 4;
  Articulation articulation_ = Articulation::kNormal;
  bool background_ = false;
};

}  // namespace dov
