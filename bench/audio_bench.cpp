// The mixer's cost per game frame (1/60 s of 48 kHz stereo) with a busy mix: the race's music,
// the tow hum, the wind, a one-shot of the player's started every few frames so that several
// voices overlap, and a rival's now and then.
#include <benchmark/benchmark.h>

#include <vector>

#include "audio/mixer.h"
#include "audio/soundtrack.h"

namespace {

void BM_MixOneGameFrame(benchmark::State& state) {
  audio::SoundBank bank;
  audio::Mixer mixer(bank);
  std::vector<std::int16_t> out(2 * audio::kSamplesPerFrame);
  mixer.SetTow(true, 60);
  mixer.SetWind(60);
  mixer.music().SetLoop(audio::MusicLoop::Race);
  int frame = 0;
  for (auto _ : state) {
    if (++frame % 4 == 0) mixer.Play(static_cast<audio::Sfx>(frame / 4 % audio::kSfxCount), 0.5f);
    if (frame % 10 == 0)
      mixer.PlayRival(static_cast<audio::Sfx>(frame / 10 % audio::kSfxCount), 0.4f, 0.5f);
    mixer.Render(out.data(), audio::kSamplesPerFrame);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_MixOneGameFrame)->Unit(benchmark::kMicrosecond);

// The same with the music and effects stems written too (what `sim --audio-stems` costs).
void BM_MixOneGameFrameWithStems(benchmark::State& state) {
  audio::SoundBank bank;
  audio::Mixer mixer(bank);
  std::vector<std::int16_t> out(2 * audio::kSamplesPerFrame), music(out.size()), fx(out.size());
  mixer.SetTow(true, 60);
  mixer.SetWind(60);
  mixer.music().SetLoop(audio::MusicLoop::Race);
  int frame = 0;
  for (auto _ : state) {
    if (++frame % 4 == 0) mixer.Play(static_cast<audio::Sfx>(frame / 4 % audio::kSfxCount), 0.5f);
    mixer.Render(out.data(), audio::kSamplesPerFrame, {music.data(), fx.data()});
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_MixOneGameFrameWithStems)->Unit(benchmark::kMicrosecond);

void BM_MakeTheSoundBank(benchmark::State& state) {
  for (auto _ : state) {
    audio::SoundBank bank;
    benchmark::DoNotOptimize(&bank);
  }
}
BENCHMARK(BM_MakeTheSoundBank)->Unit(benchmark::kMillisecond);

void BM_MakeTheMusic(benchmark::State& state) {
  for (auto _ : state) {
    audio::Music music;
    benchmark::DoNotOptimize(&music);
  }
}
BENCHMARK(BM_MakeTheMusic)->Unit(benchmark::kMillisecond);

}  // namespace
