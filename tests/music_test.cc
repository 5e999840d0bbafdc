/*
 * Checks how MusicState turns tune strings into tones and which settings a parse leaves behind.
 * The main test is a table: each case parses a setup string and then a tune on one state, and
 * compares the tones and just those settings the case names. The other tests pin accidentals at
 * the octave edge, blanks and letter case, settings carried between tunes, and bad notation, which
 * has to throw and leave the state as it was. Since settings persist in a MusicState, cases in a
 * loop each build their own.
 */
#include "platform/pc/music.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/pc/dos_error.h"

namespace dov {
namespace {

constexpr double kHz = 0.01;
// In seconds; covers expected lengths rounded to four decimals, such as 0.2857 for 2 / 7 s.
constexpr double kSec = 1e-4;

double ToneTotal(const Tone& t) { return t.soundSeconds + t.silenceSeconds; }

TEST(MusicTest, StartSettings) {
  MusicState m;
  EXPECT_EQ(m.tempo(), 120);
  EXPECT_EQ(m.octave(), 4);
  EXPECT_EQ(m.length(), 4);
  EXPECT_EQ(m.articulation(), MusicState::Articulation::kNormal);
  EXPECT_FALSE(m.background());
}

// What a tone of a parsed tune must be: each field that is set; exact asks
// for the whole tone, field for field.
struct ToneCheck {
  std::optional<double> hz, total, sound, silence;
  std::optional<Tone> exact;
  // The comma operator assigns and then yields *this, so checks chain: Hz(440.0).Total(0.5) sets
  // two fields and leaves the rest unset.
  ToneCheck& Hz(double v) { return hz = v, *this; }
  ToneCheck& Total(double v) { return total = v, *this; }
  ToneCheck& Sound(double v) { return sound = v, *this; }
  ToneCheck& Silence(double v) { return silence = v, *this; }
  ToneCheck& Exactly(const Tone& v) { return exact = v, *this; }
};
ToneCheck Hz(double v) { return ToneCheck().Hz(v); }
ToneCheck Total(double v) { return ToneCheck().Total(v); }
ToneCheck Sound(double v) { return ToneCheck().Sound(v); }
ToneCheck Exactly(const Tone& v) { return ToneCheck().Exactly(v); }

// A tune parsed after setup (on the same state), the tones it must give and
// the settings it must leave (each that is set).
struct TuneCase {
  std::string name, setup, tune;
  std::vector<ToneCheck> tones;
  std::optional<int> octave, length, tempo;
  std::optional<MusicState::Articulation> articulation;
  double secondsTolerance = kSec;
  TuneCase& Octave(int v) { return octave = v, *this; }
  TuneCase& Length(int v) { return length = v, *this; }
  TuneCase& Tempo(int v) { return tempo = v, *this; }
  TuneCase& Leaves(MusicState::Articulation v) { return articulation = v, *this; }
  TuneCase& Within(double seconds) { return secondsTolerance = seconds, *this; }
};
TuneCase Case(std::string name, std::string setup, std::string tune, std::vector<ToneCheck> tones) {
  TuneCase c;
  c.name = std::move(name);
  c.setup = std::move(setup);
  c.tune = std::move(tune);
  c.tones = std::move(tones);
  return c;
}

TEST(MusicTest, TunesGiveTheirTonesAndSettings) {
  const Tone rest{0, 0, 0.5};
  // A whole note lasts 240 / tempo seconds, 2 s at tempo 120, and a length divides it: L4 gives
  // 0.5 s. Each dot adds half of the last addition, so A.. is 0.5 + 0.25 + 0.125 = 0.875 s. Of a
  // 0.5 s note the normal style sounds 7/8 (0.4375 s), staccato 3/4 (0.375 s) and legato all.
  const TuneCase cases[] = {
      Case("the browser's tune", "", "L4O3A7C",
           {Hz(440.0).Total(0.2857).Sound(0.2857 * 7 / 8), Hz(261.63).Total(0.5).Sound(0.4375)})
          .Octave(3)
          .Length(4),
      Case("the error tune", "", "l48o4o3al48f",
           {Hz(440.0).Total(0.04167), Hz(349.23).Total(0.04167)})
          .Octave(3)
          .Length(48),
      Case("note numbers; N does not change the octave", "", "N46N1N84N0",
           {Hz(440.0).Total(0.5), Hz(32.70), Hz(3951.07), Exactly(rest)})
          .Octave(4),
      Case("dots add half of the previous addition; a note's own length is its alone", "",
           "A.A..A8.P4.N46..",
           {Total(0.75), Total(0.875), Total(0.375), Hz(0).Sound(0).Silence(0.75), Total(0.875)})
          .Length(4),
      Case("tempo and length", "", "T60 L1 C T255 L64 C", {Total(4.0), Total(240.0 / (64 * 255))})
          .Tempo(255)
          .Length(64)
          .Within(1e-9),
      Case("octave steps stop at 6", "", "O6>>>", {}).Octave(6),
      Case("octave steps stop at 0", "O6>>>", "O0<<", {}).Octave(0),
      Case("octave steps move the notes", "O6>>>O0<<", "O3>A<<A", {Hz(880.0), Hz(220.0)}).Octave(2),
      Case("articulation", "", "MSAMLAMNAMSP4",
           {Sound(0.375).Silence(0.125), Sound(0.5).Silence(0), Sound(0.4375), Exactly(rest)})
          .Leaves(MusicState::Articulation::kStaccato),
  };
  for (const TuneCase& c : cases) {
    SCOPED_TRACE(c.name);
    MusicState m;
    m.Parse(c.setup);
    const Tune t = m.Parse(c.tune);
    EXPECT_FALSE(t.background);
    // Ends the test on a mismatch, since the loop below indexes t.tones by the expected count and
    // could run past its end.
    ASSERT_EQ(t.tones.size(), c.tones.size());
    for (std::size_t i = 0; i < c.tones.size(); ++i) {
      SCOPED_TRACE("tone " + std::to_string(i));
      const ToneCheck& want = c.tones[i];
      const Tone& got = t.tones[i];
      if (want.exact) {
        EXPECT_EQ(got, *want.exact);
      }
      // A frequency or length of 0 is asked for exactly.
      const auto check = [](double got, const std::optional<double>& want, double tolerance) {
        if (!want) return;
        if (*want == 0) {
          EXPECT_EQ(got, 0);
        } else {
          EXPECT_NEAR(got, *want, tolerance);
        }
      };
      check(got.frequency, want.hz, kHz);
      check(ToneTotal(got), want.total, c.secondsTolerance);
      check(got.soundSeconds, want.sound, c.secondsTolerance);
      check(got.silenceSeconds, want.silence, c.secondsTolerance);
    }
    if (c.octave) {
      EXPECT_EQ(m.octave(), *c.octave);
    }
    if (c.length) {
      EXPECT_EQ(m.length(), *c.length);
    }
    if (c.tempo) {
      EXPECT_EQ(m.tempo(), *c.tempo);
    }
    if (c.articulation) {
      EXPECT_EQ(m.articulation(), *c.articulation);
    }
  }
}

// B# of octave 3 has to land on the C above it and C- on the B below. O0C and O6B are the ends of
// the range; the bad-notation test holds that a step beyond, O0C- or O6B#, is refused.
TEST(MusicTest, SharpsFlatsAndTheOctaveEdge) {
  struct Case {
    const char* tune;
    double hz;
  };
  const Case cases[] = {
      {"O3A#", 466.16}, {"O3A+", 466.16}, {"O3B-", 466.16}, {"O3C", 261.63},
      {"O3B#", 523.25},  // C of octave 4
      {"O3C-", 246.94},  // B of octave 2
      {"O0C", 32.70},   {"O6B", 3951.07}, {"O4C", 523.25},  {"O2A", 220.0},
  };
  for (const Case& c : cases) {
    MusicState m;
    Tune t = m.Parse(c.tune);
    ASSERT_EQ(t.tones.size(), 1u) << c.tune;
    EXPECT_NEAR(t.tones[0].frequency, c.hz, kHz) << c.tune;
  }
}

TEST(MusicTest, CaseAndBlanksDoNotMatter) {
  MusicState a;
  MusicState b;
  Tune upper = a.Parse("T200L8O2C#4.D-E");
  Tune lower = b.Parse(" t 200 l8 o 2 c # 4 . d- e ");
  EXPECT_EQ(upper.tones, lower.tones);
  // Two empty lists would also compare equal; the three notes are C#4., D- and E.
  EXPECT_EQ(upper.tones.size(), 3u);
}

TEST(MusicTest, SettingsPersistBetweenTunes) {
  MusicState m;
  m.Parse("T240L8O2MSMB");
  // Only the note is given, so pitch, length, style and background come from the tune before: an
  // eighth at tempo 240 is 240 / 240 / 8 = 0.125 s, of which staccato sounds 3/4.
  Tune t = m.Parse("A");
  ASSERT_EQ(t.tones.size(), 1u);
  EXPECT_NEAR(t.tones[0].frequency, 220.0, kHz);
  EXPECT_NEAR(ToneTotal(t.tones[0]), 0.125, kSec);
  EXPECT_NEAR(t.tones[0].soundSeconds, 0.125 * 0.75, kSec);
  EXPECT_TRUE(t.background);
  EXPECT_FALSE(m.Parse("MF").background);
  EXPECT_FALSE(m.background());
}

TEST(MusicTest, EmptyTuneIsSilent) {
  MusicState m;
  EXPECT_TRUE(m.Parse("").tones.empty());
  EXPECT_TRUE(m.Parse("   ").tones.empty());
}

TEST(MusicTest, BadNotationIsError5AndKeepsTheState) {
  // Several entries sit one past a value the tests above accept, such as L65, T256 and N85. The
  // last is built with an explicit length, because a plain literal would end at its zero byte.
  const std::string cases[] = {
      "H",   "X",    ";",     "=",    "1", "L",   "L0",    "L65",
      "O7",  "O",    "T31",   "T256", "T", "N85", "N",     "P",
      "P0",  "P65",  "A0",    "A65",  "M", "MX",  "O0C-",  "O6B#",
      "L4#", "A..1", "C4C4Z", "T60Q", ".", "#",   "MN MQ", std::string("A\0", 2),
  };
  for (const std::string& tune : cases) {
    MusicState m;
    // These settings differ both from the defaults and from the prefix below, so a reset to
    // defaults and a half-applied tune would each show.
    m.Parse("T200O2L8MS");
    try {
      // The prefix is valid alone, so the parser meets the bad part after four setting commands;
      // Parse must discard all of them when it throws.
      m.Parse("T100O5L16ML" + tune);
      ADD_FAILURE() << "no error for \"" << tune << "\"";
    } catch (const DosError& e) {
      EXPECT_EQ(e.number(), err::kIllegalFunctionCall) << tune;
    }
    EXPECT_EQ(m.tempo(), 200) << tune;
    EXPECT_EQ(m.octave(), 2) << tune;
    EXPECT_EQ(m.length(), 8) << tune;
    EXPECT_EQ(m.articulation(), MusicState::Articulation::kStaccato) << tune;
  }
}

}  // namespace
}  // namespace dov
