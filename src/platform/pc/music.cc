// The music macro notation, parsed into tones.
//
// Notes are numbered over all octaves as N does: C of octave 0 is 1, so the
// note s semitones above C in octave o is 12 * o + s + 1, A of octave 3 is 46
// and sounds at 440 * 2^((n - 46) / 12) Hz.
//
// Details the notation leaves open, as this parser takes them:
//  - Blanks (code 32) are skipped everywhere, also between a command and its
//    number, and between a note and its sign, length or dots.
//  - A number is a run of digits; a command that needs one and has none
//    ("L", "O", "T", "N", "P" alone) is error 5.
//  - A sharp or flat moves the note one semitone, across the octave's edge:
//    B# is C of the next octave, C- is B of the one below. A note that would
//    fall outside the 84 notes (C- in octave 0, B# in octave 6) is error 5.
//  - A note's own length (A7) and its dots hold for that note only.
//  - N takes the current length and, like a note, any number of dots; N0 is
//    a rest of that length. P takes dots as well.
//  - A rest (N0, P) is silence for its whole length, whatever the
//    articulation.
//  - MB and MF may stand anywhere; the tune is played in the mode in force
//    at its end.
//  - Everything else (";", "X", "=", any other letter or sign) is error 5.
#include "platform/pc/music.h"

#include <cctype>
#include <cmath>

#include "platform/pc/dos_error.h"

namespace dov {

namespace {

constexpr int kMaxNote = 84;

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  static constexpr int kEnd = -1;

  // The next character that is not a blank, upper-cased, or kEnd.
  int Peek() {
    SkipBlanks();
    if (pos_ >= text_.size()) return kEnd;
    return std::toupper(static_cast<unsigned char>(text_[pos_]));
  }
  int Take() {
    int ch = Peek();
    if (ch != kEnd) ++pos_;
    return ch;
  }
  bool TakeIf(int ch) {
    if (Peek() != ch) return false;
    ++pos_;
    return true;
  }
  bool AtDigit() {
    int ch = Peek();
    return ch >= '0' && ch <= '9';
  }

  // A number in low..high; error 5 when there is none or it is out of range.
  int Number(int low, int high) {
    if (!AtDigit()) Raise(err::kIllegalFunctionCall);
    long value = 0;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      if (value <= 100000) value = value * 10 + (text_[pos_] - '0');
      ++pos_;
    }
    if (value < low || value > high) Raise(err::kIllegalFunctionCall);
    return static_cast<int>(value);
  }
  int Dots() {
    int dots = 0;
    while (TakeIf('.')) ++dots;
    return dots;
  }

 private:
  void SkipBlanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  std::string_view text_;
  std::size_t pos_ = 0;
};

double Frequency(int note) { return 440.0 * std::pow(2.0, (note - 46) / 12.0); }

// Semitones above C of the notes C to B.
int Semitone(int letter) {
  static constexpr int kSemitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  return kSemitones[letter - 'A'];
}

}  // namespace

Tune MusicState::Parse(std::string_view text) {
  MusicState next = *this;
  Tune tune;
  Reader in(text);

  // Seconds of a note of length n with the given dots at the current tempo.
  auto seconds = [&next](int n, int dots) {
    double base = 240.0 / (static_cast<double>(n) * next.tempo_);
    double total = base;
    double added = base;
    for (int i = 0; i < dots; ++i) {
      added /= 2;
      total += added;
    }
    return total;
  };
  auto rest = [&tune](double total) { tune.tones.push_back(Tone{0, 0, total}); };
  auto note = [&tune, &next](int number, double total) {
    double part = next.articulation_ == Articulation::kLegato     ? 1.0
                  : next.articulation_ == Articulation::kStaccato ? 0.75
                                                                  : 0.875;
    double sound = total * part;
    tune.tones.push_back(Tone{Frequency(number), sound, total - sound});
  };

  for (int command = in.Take(); command != Reader::kEnd; command = in.Take()) {
    switch (command) {
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'E':
      case 'F':
      case 'G': {
        int number = 12 * next.octave_ + Semitone(command) + 1;
        if (in.TakeIf('#') || in.TakeIf('+')) {
          ++number;
        } else if (in.TakeIf('-')) {
          --number;
        }
        if (number < 1 || number > kMaxNote) Raise(err::kIllegalFunctionCall);
        int length = in.AtDigit() ? in.Number(1, 64) : next.length_;
        note(number, seconds(length, in.Dots()));
        break;
      }
      case 'N': {
        int number = in.Number(0, kMaxNote);
        double total = seconds(next.length_, in.Dots());
        if (number == 0) {
          rest(total);
        } else {
          note(number, total);
        }
        break;
      }
      case 'P': {
        int length = in.Number(1, 64);
        rest(seconds(length, in.Dots()));
        break;
      }
      case 'L':
        next.length_ = in.Number(1, 64);
        break;
      case 'O':
        next.octave_ = in.Number(0, 6);
        break;
      case 'T':
        next.tempo_ = in.Number(32, 255);
        break;
      case '>':
        if (next.octave_ < 6) ++next.octave_;
        break;
      case '<':
        if (next.octave_ > 0) --next.octave_;
        break;
      case 'M':
        switch (in.Take()) {
          case 'N':
            next.articulation_ = Articulation::kNormal;
            break;
          case 'L':
            next.articulation_ = Articulation::kLegato;
            break;
          case 'S':
            next.articulation_ = Articulation::kStaccato;
            break;
          case 'F':
            next.background_ = false;
            break;
          case 'B':
            next.background_ = true;
            break;
          default:
            Raise(err::kIllegalFunctionCall);
        }
        break;
      default:
        Raise(err::kIllegalFunctionCall);
    }
  }

  tune.background = next.background_;
  *this = next;
  return tune;
}

}  // namespace dov
