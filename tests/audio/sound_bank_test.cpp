// What a phone's speaker can play: every effect, and the tow hum and the wind as the mixer makes
// them, carries most of its energy between 300 Hz and 5 kHz.
#include <gtest/gtest.h>

#include <vector>

#include "audio/loudness.h"
#include "audio/mixer.h"

namespace {

constexpr double kLow = 300, kHigh = 5000;

// The left channel of `frames` of the mixer's output, as floats.
std::vector<float> Left(audio::Mixer& m, int frames) {
  std::vector<std::int16_t> out(2 * static_cast<std::size_t>(frames));
  m.Render(out.data(), frames);
  std::vector<float> left(static_cast<std::size_t>(frames));
  for (std::size_t i = 0; i < left.size(); ++i) left[i] = out[2 * i] / 32768.f;
  return left;
}

TEST(SoundBankTest, EveryEffectSitsMostlyInThePhoneBand) {
  audio::SoundBank bank;
  const char* names[] = {"hook shot", "line taut", "release", "car bump", "kick", "fall", "finish"};
  for (int i = 0; i < audio::kSfxCount; ++i) {
    const auto& clip = bank.clip(static_cast<audio::Sfx>(i));
    double share = audio::BandShare(clip, audio::kSampleRate, kLow, kHigh);
    EXPECT_GT(share, 0.6) << names[i] << ": " << share;
  }
}

TEST(SoundBankTest, TheHumAndTheWindSitMostlyInThePhoneBand) {
  audio::SoundBank bank;
  struct Case {
    const char* what;
    bool towed;
    float speed;
  };
  for (const Case& c : {Case{"hum, slow", true, 0}, Case{"hum, fast", true, 120},
                        Case{"wind, slow", false, 5}, Case{"wind, fast", false, 70}}) {
    audio::Mixer m(bank);
    m.SetMusicOn(false);
    m.SetTow(c.towed, c.speed);
    if (!c.towed) m.SetWind(c.speed);
    Left(m, audio::kSampleRate / 4);  // settled
    double share =
        audio::BandShare(Left(m, audio::kSampleRate / 2), audio::kSampleRate, kLow, kHigh);
    EXPECT_GT(share, 0.6) << c.what << ": " << share;
  }
}

}  // namespace
