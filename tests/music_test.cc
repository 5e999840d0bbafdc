#include "platform/pc/music.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/pc/dos_error.h"

namespace dov {
namespace {

constexpr double kHz = 0.01;
constexpr double kSec = 1e-4;

double Total(const Tone& t) { return t.soundSeconds + t.silenceSeconds; }

TEST(MusicTest, StartSettings) {
  MusicState m;
  EXPECT_EQ(m.tempo(), 120);
  EXPECT_EQ(m.octave(), 4);
  EXPECT_EQ(m.length(), 4);
  EXPECT_EQ(m.articulation(), MusicState::Articulation::kNormal);
  EXPECT_FALSE(m.background());
}

TEST(MusicTest, BrowserTune) {
  MusicState m;
  Tune t = m.Parse("L4O3A7C");
  ASSERT_EQ(t.tones.size(), 2u);
  EXPECT_NEAR(t.tones[0].frequency, 440.0, kHz);
  EXPECT_NEAR(Total(t.tones[0]), 0.2857, kSec);
  EXPECT_NEAR(t.tones[0].soundSeconds, 0.2857 * 7 / 8, kSec);
  EXPECT_NEAR(t.tones[1].frequency, 261.63, kHz);
  EXPECT_NEAR(Total(t.tones[1]), 0.5, kSec);
  EXPECT_NEAR(t.tones[1].soundSeconds, 0.4375, kSec);
  EXPECT_FALSE(t.background);
  EXPECT_EQ(m.length(), 4);
  EXPECT_EQ(m.octave(), 3);
}

TEST(MusicTest, ErrorTune) {
  MusicState m;
  Tune t = m.Parse("l48o4o3al48f");
  ASSERT_EQ(t.tones.size(), 2u);
  EXPECT_NEAR(t.tones[0].frequency, 440.0, kHz);
  EXPECT_NEAR(t.tones[1].frequency, 349.23, kHz);
  EXPECT_NEAR(Total(t.tones[0]), 0.04167, kSec);
  EXPECT_NEAR(Total(t.tones[1]), 0.04167, kSec);
  EXPECT_EQ(m.length(), 48);
  EXPECT_EQ(m.octave(), 3);
}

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

TEST(MusicTest, NoteNumbers) {
  MusicState m;
  Tune t = m.Parse("N46N1N84N0");
  ASSERT_EQ(t.tones.size(), 4u);
  EXPECT_NEAR(t.tones[0].frequency, 440.0, kHz);
  EXPECT_NEAR(t.tones[1].frequency, 32.70, kHz);
  EXPECT_NEAR(t.tones[2].frequency, 3951.07, kHz);
  EXPECT_EQ(t.tones[3], (Tone{0, 0, 0.5}));
  EXPECT_NEAR(Total(t.tones[0]), 0.5, kSec);
  EXPECT_EQ(m.octave(), 4);  // N does not change the octave
}

TEST(MusicTest, DotsAddHalfOfThePreviousAddition) {
  MusicState m;
  Tune t = m.Parse("A.A..A8.P4.N46..");
  ASSERT_EQ(t.tones.size(), 5u);
  EXPECT_NEAR(Total(t.tones[0]), 0.75, kSec);
  EXPECT_NEAR(Total(t.tones[1]), 0.875, kSec);
  EXPECT_NEAR(Total(t.tones[2]), 0.375, kSec);
  EXPECT_EQ(t.tones[3].frequency, 0);
  EXPECT_EQ(t.tones[3].soundSeconds, 0);
  EXPECT_NEAR(t.tones[3].silenceSeconds, 0.75, kSec);
  EXPECT_NEAR(Total(t.tones[4]), 0.875, kSec);
  EXPECT_EQ(m.length(), 4);  // a note's own length holds for it alone
}

TEST(MusicTest, TempoAndLength) {
  MusicState m;
  Tune t = m.Parse("T60 L1 C T255 L64 C");
  ASSERT_EQ(t.tones.size(), 2u);
  EXPECT_NEAR(Total(t.tones[0]), 4.0, kSec);
  EXPECT_NEAR(Total(t.tones[1]), 240.0 / (64 * 255), 1e-9);
  EXPECT_EQ(m.tempo(), 255);
  EXPECT_EQ(m.length(), 64);
}

TEST(MusicTest, OctaveStepsStayWithinRange) {
  MusicState m;
  m.Parse("O6>>>");
  EXPECT_EQ(m.octave(), 6);
  m.Parse("O0<<");
  EXPECT_EQ(m.octave(), 0);
  Tune t = m.Parse("O3>A<<A");
  ASSERT_EQ(t.tones.size(), 2u);
  EXPECT_NEAR(t.tones[0].frequency, 880.0, kHz);
  EXPECT_NEAR(t.tones[1].frequency, 220.0, kHz);
  EXPECT_EQ(m.octave(), 2);
}

TEST(MusicTest, Articulation) {
  MusicState m;
  Tune t = m.Parse("MSAMLAMNAMSP4");
  ASSERT_EQ(t.tones.size(), 4u);
  EXPECT_NEAR(t.tones[0].soundSeconds, 0.375, kSec);
  EXPECT_NEAR(t.tones[0].silenceSeconds, 0.125, kSec);
  EXPECT_NEAR(t.tones[1].soundSeconds, 0.5, kSec);
  EXPECT_EQ(t.tones[1].silenceSeconds, 0);
  EXPECT_NEAR(t.tones[2].soundSeconds, 0.4375, kSec);
  EXPECT_EQ(t.tones[3], (Tone{0, 0, 0.5}));
  EXPECT_EQ(m.articulation(), MusicState::Articulation::kStaccato);
}

TEST(MusicTest, CaseAndBlanksDoNotMatter) {
  MusicState a;
  MusicState b;
  Tune upper = a.Parse("T200L8O2C#4.D-E");
  Tune lower = b.Parse(" t 200 l8 o 2 c # 4 . d- e ");
  EXPECT_EQ(upper.tones, lower.tones);
  EXPECT_EQ(upper.tones.size(), 3u);
}

TEST(MusicTest, SettingsPersistBetweenTunes) {
  MusicState m;
  m.Parse("T240L8O2MSMB");
  Tune t = m.Parse("A");
  ASSERT_EQ(t.tones.size(), 1u);
  EXPECT_NEAR(t.tones[0].frequency, 220.0, kHz);
  EXPECT_NEAR(Total(t.tones[0]), 0.125, kSec);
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
  const std::string cases[] = {
      "H",   "X",    ";",     "=",    "1", "L",   "L0",    "L65",
      "O7",  "O",    "T31",   "T256", "T", "N85", "N",     "P",
      "P0",  "P65",  "A0",    "A65",  "M", "MX",  "O0C-",  "O6B#",
      "L4#", "A..1", "C4C4Z", "T60Q", ".", "#",   "MN MQ", std::string("A\0", 2),
  };
  for (const std::string& tune : cases) {
    MusicState m;
    m.Parse("T200O2L8MS");
    try {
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
