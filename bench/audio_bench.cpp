// The mixer's cost per game frame (1/60 s of 48 kHz stereo) with a busy mix: the tow hum, the
// wind, and a one-shot started every few frames so that several voices overlap.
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
  int frame = 0;
  for (auto _ : state) {
    if (++frame % 4 == 0) mixer.Play(static_cast<audio::Sfx>(frame / 4 % audio::kSfxCount), 0.5f);
    mixer.Render(out.data(), audio::kSamplesPerFrame);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_MixOneGameFrame)->Unit(benchmark::kMicrosecond);

void BM_MakeTheSoundBank(benchmark::State& state) {
  for (auto _ : state) {
    audio::SoundBank bank;
    benchmark::DoNotOptimize(&bank);
  }
}
BENCHMARK(BM_MakeTheSoundBank)->Unit(benchmark::kMillisecond);

}  // namespace
