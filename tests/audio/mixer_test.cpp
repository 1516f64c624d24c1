// The mixer on its own: silence, determinism and a limiter that never lets a sample clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "audio/mixer.h"

namespace {

// Samples are interleaved left and right, so the buffer holds two for each frame.
std::vector<std::int16_t> Render(audio::Mixer& m, int frames) {
  std::vector<std::int16_t> out(2 * static_cast<std::size_t>(frames));
  m.Render(out.data(), frames);
  return out;
}

int Peak(const std::vector<std::int16_t>& s) {
  int peak = 0;
  // Widened to int before abs, so that -32768 becomes 32768 instead of overflowing 16 bits.
  for (std::int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
  return peak;
}

TEST(MixerTest, NothingPlayingIsSilence) {
  audio::SoundBank bank;
  audio::Mixer m(bank);
  // The tow is off but its second argument is not zero: being off must be enough for silence.
  m.SetTow(false, 30);
  m.SetWind(0);
  EXPECT_EQ(Peak(Render(m, audio::kSampleRate)), 0);
}

TEST(MixerTest, TheSameCallsGiveTheSameSamples) {
  audio::SoundBank bank;
  // Each call starts a fresh mixer over the shared bank. The second sound comes after 4000 frames,
  // so starting a voice in the middle of a run is compared too.
  auto play = [&] {
    audio::Mixer m(bank);
    m.Play(audio::Sfx::HookShot);
    m.SetTow(true, 40);
    m.SetWind(50);
    auto a = Render(m, 4000);
    m.Play(audio::Sfx::CarBump, 0.7f, -0.5f);
    auto b = Render(m, 4000);
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  EXPECT_EQ(play(), play());
}

TEST(MixerTest, EverythingAtOnceStaysUnderFullScale) {
  audio::SoundBank bank;
  audio::Mixer m(bank);
  m.masterGain = 4;  // far too loud on purpose
  m.SetTow(true, 120);
  m.SetWind(100);
  // Plays every effect twice, once at pan -1 and once at pan 1, to load both sides.
  for (int i = 0; i < audio::kSfxCount; ++i)
    for (int copy = 0; copy < 2; ++copy) m.Play(static_cast<audio::Sfx>(i), 1, copy ? 1.f : -1.f);
  auto out = Render(m, audio::kSampleRate);
  EXPECT_LT(Peak(out), 32767);
  EXPECT_GT(Peak(out), 20000);  // limited, not muted
}

TEST(MixerTest, APanSendsTheVoiceToThatSide) {
  audio::SoundBank bank;
  audio::Mixer m(bank);
  m.Play(audio::Sfx::Kick, 1, -1);
  auto out = Render(m, 2000);
  long long left = 0, right = 0;
  for (std::size_t i = 0; i < out.size(); i += 2) {
    left += std::abs(out[i]);
    right += std::abs(out[i + 1]);
  }
  // The added 1 keeps the bound above zero when the right side is fully silent: left must then
  // exceed 100.
  EXPECT_GT(left, 100 * (right + 1));
}

TEST(MixerTest, TheOldestVoiceMakesRoomWhenAllAreBusy) {
  audio::SoundBank bank;
  audio::Mixer m(bank);
  // Forty is meant to use up all the voices. They play at 0.01, so a high peak points to the Kick.
  for (int i = 0; i < 40; ++i) m.Play(audio::Sfx::Fall, 0.01f);
  m.Play(audio::Sfx::Kick, 1);  // must still be heard
  EXPECT_GT(Peak(Render(m, 2000)), 8000);
}

}  // namespace
