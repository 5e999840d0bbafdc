/*
 * Checks that Console puts the screen on the display before it plays a tune or polls for a key,
 * and that it joins beep requests into one sound. The fakes keep a log in place of real output:
 * the display stores screen versions, and the speaker stores how many of those there were when a
 * sound began. Comparing the two logs proves the order of showing and sounding.
 */
#include "platform/pc/console.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/pc/dos_error.h"
#include "platform/pc/keyboard.h"
#include "support/recording_speaker.h"

namespace dov {
namespace {

class FakeDisplay : public Display {
 public:
  // Keeps only the version number, which is enough to tell whether the latest change to the screen
  // was shown.
  void Show(const Screen& screen) override { shown.push_back(screen.version()); }
  void Bell() override { ++bells; }
  std::vector<std::uint64_t> shown;  // the screen version at each Show
  int bells = 0;
};

// Notes how often the screen had been shown when each tune began.
class WatchingSpeaker : public RecordingSpeaker {
 public:
  explicit WatchingSpeaker(const FakeDisplay& display) : display_(display) {}
  void Play(const Tune& tune) override {
    // The count is taken before the base class records the tune, so a value of 1 means that one
    // Show came before the sound.
    shownBeforePlay.push_back(display_.shown.size());
    RecordingSpeaker::Play(tune);
  }
  void Beep() override {
    shownBeforeBeep.push_back(display_.shown.size());
    RecordingSpeaker::Beep();
  }
  std::vector<std::size_t> shownBeforePlay;
  std::vector<std::size_t> shownBeforeBeep;

 private:
  const FakeDisplay& display_;
};

// Members are built in the order of declaration, and later ones hold references to earlier ones:
// keyboard needs traps, speaker needs display, and console needs them all. Reordering them would
// pass references to objects not yet constructed.
struct ConsoleTest : ::testing::Test {
  Screen screen;
  KeyTraps traps;
  Keyboard keyboard{traps};
  FakeDisplay display;
  WatchingSpeaker speaker{display};
  Console console{screen, keyboard, speaker, traps, &display};
};

TEST_F(ConsoleTest, PlayTuneShowsTheScreenThenPlays) {
  screen.WriteText("start screen");
  console.PlayTune("L4O3A7C");
  ASSERT_EQ(speaker.tunes, 1);
  // The whole string is one tune with two notes. In octave 3, A is 440 Hz and C is 261.63 Hz.
  ASSERT_EQ(speaker.played.size(), 2u);
  EXPECT_NEAR(speaker.played[0].frequency, 440.0, 0.01);
  EXPECT_NEAR(speaker.played[1].frequency, 261.63, 0.01);
  EXPECT_EQ(speaker.shownBeforePlay, std::vector<std::size_t>{1});
  EXPECT_EQ(display.shown, std::vector<std::uint64_t>{screen.version()});
  EXPECT_EQ(console.music().octave(), 3);
}

TEST_F(ConsoleTest, BadTunePlaysNothing) {
  // Sets octave 2 first, so that the failed tune has a setting it could spoil. "O3CDZ" is refused
  // at Z, after O3 was already read, yet the octave must still be 2 and neither C nor D may sound.
  console.music().Parse("O2");
  try {
    console.PlayTune("O3CDZ");
    FAIL() << "no error";
  } catch (const DosError& e) {
    EXPECT_EQ(e.number(), err::kIllegalFunctionCall);
  }
  EXPECT_EQ(speaker.tunes, 0);
  EXPECT_TRUE(speaker.played.empty());
  EXPECT_TRUE(display.shown.empty());
  EXPECT_EQ(console.music().octave(), 2);
}

TEST_F(ConsoleTest, SettingsCarryOverBetweenTunes) {
  // This tune has settings but no notes, so the single note played comes from the second call. An
  // A in octave 2 is 220 Hz, and an eighth note at 120 quarter notes a minute lasts 0.25 s, sound
  // and silence together.
  console.PlayTune("L8O2");
  console.PlayTune("A");
  ASSERT_EQ(speaker.played.size(), 1u);
  EXPECT_NEAR(speaker.played[0].frequency, 220.0, 0.01);
  EXPECT_NEAR(speaker.played[0].soundSeconds + speaker.played[0].silenceSeconds, 0.25, 1e-9);
}

TEST_F(ConsoleTest, PresentShowsOnlyAChangedScreen) {
  console.Present();
  ASSERT_EQ(display.shown.size(), 1u);  // never shown before
  console.Present();
  EXPECT_EQ(display.shown.size(), 1u);
  screen.WriteText("x");
  console.Present();
  console.Present();
  EXPECT_EQ(display.shown.size(), 2u);
  // Moving the cursor counts as a change too, even though no character on the screen differs.
  screen.MoveCursor(5, 5, 0);
  console.Present();
  EXPECT_EQ(display.shown.size(), 3u);
  EXPECT_EQ(display.shown.back(), screen.version());
}

TEST_F(ConsoleTest, KeyboardWaitShowsTheScreen) {
  screen.WriteText("before the wait");
  EXPECT_EQ(console.PollKey(), "");
  EXPECT_EQ(display.shown, std::vector<std::uint64_t>{screen.version()});
}

TEST_F(ConsoleTest, PollKeyReturnsTypedKeys) {
  keyboard.Press(Ordinary('a'));
  keyboard.Press(Extended(scan::kDown));
  EXPECT_EQ(console.PollKey(), "a");
  // The length is given because the string for an extended key starts with a zero byte, which
  // would otherwise end it at once.
  EXPECT_EQ(console.PollKey(), std::string("\0\x50", 2));
}

TEST_F(ConsoleTest, TrapFunctionKeyArmsTheTrap) {
  int calls = 0;
  console.TrapFunctionKey(TrapKey::kF10, [&] { ++calls; });
  EXPECT_EQ(traps.state(TrapKey::kF10), TrapState::kOn);
  EXPECT_EQ(traps.state(TrapKey::kF2), TrapState::kOff);
  ASSERT_TRUE(traps.handler(TrapKey::kF10));
  traps.handler(TrapKey::kF10)();
  EXPECT_EQ(calls, 1);
  // With the trap on, the key press is noted as pending and PollKey returns an empty string
  // instead of the key.
  keyboard.Press(Extended(scan::kF10));
  EXPECT_TRUE(traps.pending(TrapKey::kF10));
  EXPECT_EQ(console.PollKey(), "");
}

TEST_F(ConsoleTest, BeepSoundsAndRingsTheBell) {
  console.Beep();
  EXPECT_EQ(speaker.beeps, 1);
  EXPECT_EQ(display.bells, 1);
  EXPECT_TRUE(speaker.played.empty());
}

// Beeps asked for between two waits (refused keys of one burst, typed
// characters the PC cannot hold) sound once, at the wait, after the screen
// is shown.
TEST_F(ConsoleTest, BeepsAskedForSoundOnceAtTheNextWaitAfterTheScreenIsShown) {
  console.BeepSoon();
  console.BeepSoon();
  // A refused key asks for a beep as well, so three requests are waiting here and must come out as
  // one.
  keyboard.Refuse();
  screen.WriteText("echo");
  EXPECT_EQ(speaker.beeps, 0);
  EXPECT_EQ(console.PollKey(), "");
  EXPECT_EQ(speaker.beeps, 1);
  EXPECT_EQ(display.bells, 1);
  EXPECT_EQ(speaker.shownBeforeBeep, std::vector<std::size_t>{1});
  EXPECT_EQ(display.shown.back(), screen.version());
  // The first wait used up the requests, so a second one stays silent.
  EXPECT_EQ(console.PollKey(), "");
  EXPECT_EQ(speaker.beeps, 1);
}

// The display argument may be left out. Present then has nothing to show to, while beeps and tunes
// still reach the speaker.
TEST(ConsoleWithoutDisplayTest, WorksWithoutADisplay) {
  Screen screen;
  KeyTraps traps;
  Keyboard keyboard{traps};
  RecordingSpeaker speaker;
  Console console{screen, keyboard, speaker, traps};
  screen.WriteText("x");
  console.Present();
  console.Beep();
  console.PlayTune("C");
  EXPECT_EQ(speaker.beeps, 1);
  EXPECT_EQ(speaker.played.size(), 1u);
}

}  // namespace
}  // namespace dov
