#include "platform/pc/speaker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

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

TEST(SpeakerTest, SilentSpeakerTakesTheTunesLength) {
  MusicState m;
  SilentSpeaker s;
  Tune tune = m.Parse("T240L32CP32");  // two of 1/32 s
  EXPECT_GE(SecondsOf([&] { s.Play(tune); }), 2.0 / 32);
}

TEST(SpeakerTest, SilentSpeakerDoesNotWaitForABackgroundTune) {
  MusicState m;
  SilentSpeaker s;
  Tune tune = m.Parse("MB T32 L1 C");  // 7.5 s
  EXPECT_LT(SecondsOf([&] { s.Play(tune); }), 5.0);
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
