#include "platform/pc/speaker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "support/recording_speaker.h"

namespace dov {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsOf(const std::function<void()>& f) {
  Clock::time_point start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(SpeakerTest, RecordingSpeakerListsTonesButNotBeeps) {
  MusicState m;
  RecordingSpeaker s;
  s.Play(m.Parse("CD"));
  s.Play(m.Parse("P8"));
  s.Beep();
  s.Silence();
  EXPECT_EQ(s.tunes, 2);
  ASSERT_EQ(s.played.size(), 3u);
  EXPECT_EQ(s.played[2], (Tone{0, 0, 0.25}));
  EXPECT_EQ(s.beeps, 1);
  EXPECT_EQ(s.silences, 1);
}

// The silent speaker's waits, as it asks for them.
struct RecordedWaits {
  std::vector<double> seconds;
  SilentSpeaker::Wait wait() {
    return [this](double s) { seconds.push_back(s); };
  }
};

TEST(SpeakerTest, SilentSpeakerWaitsTheTunesLengthAndTheBeeps) {
  MusicState m;
  RecordedWaits waits;
  SilentSpeaker s(waits.wait());
  s.Play(m.Parse("T240L32CP32"));  // two of 1/32 s
  s.Beep();
  ASSERT_EQ(waits.seconds.size(), 2u);
  EXPECT_DOUBLE_EQ(waits.seconds[0], 2.0 / 32);
  EXPECT_DOUBLE_EQ(waits.seconds[1], 0.25);
}

TEST(SpeakerTest, SilentSpeakerDoesNotWaitForABackgroundTune) {
  MusicState m;
  RecordedWaits waits;
  SilentSpeaker s(waits.wait());
  s.Play(m.Parse("MB T32 L1 C"));  // 7.5 s in the background
  EXPECT_TRUE(waits.seconds.empty());
}

// Whether or not a sound device opens, a tune takes its length and nothing
// is printed. A rest is used, so that a machine with a device stays quiet.
TEST(SpeakerTest, SoundDeviceSpeakerNeverFailsAndTakesTheTunesLength) {
  MusicState m;
  Tune tune = m.Parse("T240P32P32");
  ::testing::internal::CaptureStderr();
  double seconds = 0;
  {
    auto s = MakeSoundDeviceSpeaker();
    seconds = SecondsOf([&] { s->Play(tune); });
    s->Silence();
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_GE(seconds, 2.0 / 32);
}

}  // namespace
}  // namespace dov
