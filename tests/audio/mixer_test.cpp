// The mixer on its own: silence, determinism and a limiter that never lets a sample clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "audio/mixer.h"

namespace {

// Returns interleaved stereo, two samples a frame with the left one first. The mixer keeps its
// state between calls, so a second call carries on where the first stopped.
std::vector<std::int16_t> Render(audio::Mixer& m, int frames) {
  std::vector<std::int16_t> out(2 * static_cast<std::size_t>(frames));
  m.Render(out.data(), frames);
  return out;
}

// Works in int because the magnitude of -32768 is 32768, one more than an int16_t holds. An empty
// buffer gives 0.
int Peak(const std::vector<std::int16_t>& s) {
  int peak = 0;
  for (std::int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
  return peak;
}

TEST(MixerTest, NothingPlayingIsSilence) {
  audio::SoundBank bank;
  audio::Mixer m(bank);
  m.SetTow(false, 30);
  m.SetWind(0);
  EXPECT_EQ(Peak(Render(m, audio::kSampleRate)), 0);
}

TEST(MixerTest, TheSameCallsGiveTheSameSamples) {
  audio::SoundBank bank;
  // Each run builds its own mixer on the shared bank, so nothing a mixer remembers can pass
  // between runs. The second sound starts after 4000 frames, which covers a voice joining a mix
  // already under way.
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
  for (int i = 0; i < audio::kSfxCount; ++i)
    for (int copy = 0; copy < 2; ++copy) m.Play(static_cast<audio::Sfx>(i), 1, copy ? 1.f : -1.f);
  auto out = Render(m, audio::kSampleRate);
  // Strictly below 32767, so even a single sample clamped to full scale fails.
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
  // The added 1 keeps the bound meaningful when the right side is all zeros: the left must then
  // still exceed 100, so silence cannot pass.
  EXPECT_GT(left, 100 * (right + 1));
}

TEST(MixerTest, TheOldestVoiceMakesRoomWhenAllAreBusy) {
  audio::SoundBank bank;
  audio::Mixer m(bank);
  // Nothing is rendered between these calls, so no voice has had time to play out when the kick
  // arrives.
  for (int i = 0; i < 40; ++i) m.Play(audio::Sfx::Fall, 0.01f);
  m.Play(audio::Sfx::Kick, 1);  // must still be heard
  EXPECT_GT(Peak(Render(m, 2000)), 8000);
}

}  // namespace

namespace {

// Sums in double, as one square can reach 2^30 and a few of them would overflow an int. The empty
// case avoids dividing zero by zero.
double MeanSquare(const std::vector<std::int16_t>& s) {
  double sum = 0;
  for (std::int16_t v : s) sum += double(v) * v;
  return s.empty() ? 0 : sum / double(s.size());
}

TEST(MixerTest, ACrowdOfRivalsNeitherClipsNorBuriesThePlayer) {
  audio::SoundBank bank;
  // A quarter second in game frames, with `crowd` rivals starting loud sounds on every frame.
  auto play = [&](bool player, int crowd) {
    audio::Mixer m(bank);
    if (player) m.Play(audio::Sfx::HookShot);
    std::vector<std::int16_t> all;
    for (int frame = 0; frame < 15; ++frame) {
      // The sound alternates with i % 2 and the pan steps through -1, 0 and 1 with i % 3, so
      // twelve rivals start each of the six pairings twice a frame.
      for (int i = 0; i < crowd; ++i)
        m.PlayRival(i % 2 ? audio::Sfx::Kick : audio::Sfx::CarBump, 1, i % 3 - 1.f);
      auto out = Render(m, 800);
      all.insert(all.end(), out.begin(), out.end());
    }
    return all;
  };
  auto alone = play(true, 0), crowd = play(false, 12), both = play(true, 12);
  EXPECT_LT(Peak(crowd), 32767 / 2) << "the rivals stay well under full scale";
  EXPECT_LT(Peak(both), 32767);
  EXPECT_LT(MeanSquare(crowd), MeanSquare(alone)) << "one hook shot outweighs the crowd";
  // The player's hook shot is still there in full over the crowd.
  std::vector<std::int16_t> player(both.size());
  // Both runs make the same rival calls, so subtracting the crowd leaves what the player adds.
  // Whatever limiting takes away shows up as lost energy; the bound of 0.7 allows about 1.5 dB.
  for (std::size_t i = 0; i < both.size(); ++i)
    player[i] = static_cast<std::int16_t>(both[i] - crowd[i]);
  EXPECT_GT(MeanSquare(player), 0.7 * MeanSquare(alone));
}

TEST(MusicTest, TheLoopRepeatsEveryFourBarsAtItsTempo) {
  for (float tempo : {90.f, 150.f}) {
    audio::Music music;
    music.SetStyle({2, false, tempo});
    music.SetLoop(audio::MusicLoop::Race);
    // Four steps a beat and 64 steps make 16 beats, or four bars of four. The step is rounded
    // before multiplying: at 48000 frames a second, tempo 90 gives steps of 8000 and a loop of
    // 512000 frames.
    int loop = 64 * static_cast<int>(std::lround(audio::kSampleRate * 60.0 / (tempo * 4)));
    std::vector<float> left(3 * static_cast<std::size_t>(loop)), right(left.size());
    for (std::size_t at = 0; at < left.size(); at += 800)
      music.Render(left.data() + at, right.data() + at,
                   static_cast<int>(std::min<std::size_t>(800, left.size() - at)));
    // The largest left-channel difference between samples `period` apart. It starts one loop in,
    // so a full-loop period compares the second pass with the third and leaves out the start.
    auto differs = [&](std::size_t period) {
      float most = 0;
      for (std::size_t i = static_cast<std::size_t>(loop); i + period < left.size(); ++i)
        most = std::max(most, std::fabs(left[i] - left[i + period]));
      return most;
    };
    EXPECT_LT(differs(static_cast<std::size_t>(loop)), 1e-4f) << tempo;
    // An offset that is not the loop must differ, or silence and a constant would pass the check
    // above.
    EXPECT_GT(differs(static_cast<std::size_t>(loop) / 2 + 800), 0.01f) << tempo;
  }
}

TEST(MusicTest, SofterUnderAPauseAndStingsForAWinAndALoss) {
  // Measures the left channel and moves the music on, so the order of calls matters. `frames` must
  // be a multiple of 800, or the last block would run past the buffers.
  auto rms = [](audio::Music& m, int frames) {
    std::vector<float> l(static_cast<std::size_t>(frames)), r(l.size());
    for (int at = 0; at < frames; at += 800) m.Render(l.data() + at, r.data() + at, 800);
    double sum = 0;
    for (float v : l) sum += double(v) * v;
    return std::sqrt(sum / frames);
  };
  audio::Music full, soft;
  full.SetLoop(audio::MusicLoop::Menu);
  soft.SetLoop(audio::MusicLoop::Menu);
  soft.SetSoft(true);
  rms(soft, audio::kSampleRate / 2);  // past the glide down
  // The full one skips the same half second, so both are measured over the same stretch of the
  // loop.
  rms(full, audio::kSampleRate / 2);
  double ratio = rms(soft, 4 * audio::kSampleRate) / rms(full, 4 * audio::kSampleRate);
  EXPECT_NEAR(ratio, audio::Music::kSoftGain, 0.05);

  audio::Music win, loss;
  win.Sting(true);
  loss.Sting(false);
  double w = rms(win, audio::kSampleRate), l = rms(loss, audio::kSampleRate);
  EXPECT_GT(w, 0.02);
  EXPECT_GT(l, 0.02);
  // With the second already measured, this brings the sting to four seconds; the next call hears
  // the fifth.
  rms(win, 3 * audio::kSampleRate);
  EXPECT_LT(rms(win, audio::kSampleRate), 0.05 * w) << "a sting is over within four seconds";
}

}  // namespace
