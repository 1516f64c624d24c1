// The loudness meter against signals whose readings the broadcast standard fixes: a full-scale
// 1 kHz tone, gating of silence, a true peak between samples, quiet runs and band shares.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <vector>

#include "audio/loudness.h"

namespace {

constexpr int kRate = 48000;
constexpr double kTau = 6.283185307179586;

// `seconds` of a sine on both channels; `amplitude` of full scale.
std::vector<std::int16_t> Tone(double hz, double amplitude, double seconds, double phase = 0) {
  std::vector<std::int16_t> out(2 * static_cast<std::size_t>(seconds * kRate));
  for (std::size_t i = 0; i < out.size() / 2; ++i) {
    auto v = static_cast<std::int16_t>(
        std::lround(32767 * amplitude * std::sin(kTau * hz * double(i) / kRate + phase)));
    out[2 * i] = out[2 * i + 1] = v;
  }
  return out;
}

// The gain at `hz` of the K-weighting filters with the coefficients the standard lists for 48 kHz.
double KWeightingGainDb(double hz) {
  auto response = [hz](std::array<double, 3> b, std::array<double, 3> a) {
    std::complex<double> z = std::polar(1.0, -kTau * hz / kRate);
    return std::abs((b[0] + b[1] * z + b[2] * z * z) / (a[0] + a[1] * z + a[2] * z * z));
  };
  double shelf = response({1.53512485958697, -2.69169618940638, 1.19839281085285},
                          {1, -1.69065929318241, 0.73248077421585});
  double high = response({1, -2, 1}, {1, -1.99004745483398, 0.99007225036621});
  return 20 * std::log10(shelf * high);
}

TEST(LoudnessTest, IntegratedLoudnessOfTonesAndGatedSilence) {
  // A 1 kHz sine at full scale on both channels reads 0 LUFS; the level follows the amplitude.
  EXPECT_NEAR(audio::IntegratedLufs(Tone(1000, 1, 5), kRate), 0, 0.1);
  EXPECT_NEAR(audio::IntegratedLufs(Tone(1000, 0.1, 5), kRate), -20, 0.1);
  // K-weighting: other frequencies read as the standard's 48 kHz filter pair weighs them.
  for (double hz : {20.0, 100.0, 4000.0, 12000.0}) {
    double gain = KWeightingGainDb(hz) - KWeightingGainDb(1000);
    EXPECT_NEAR(audio::IntegratedLufs(Tone(hz, 0.1, 5), kRate), -20 + gain, 0.05) << hz << " Hz";
  }
  // Silence is gated out: half silence reads as the tone alone, not 3 dB less.
  auto half = Tone(1000, 0.1, 5);
  half.resize(half.size() * 2, 0);
  EXPECT_NEAR(audio::IntegratedLufs(half, kRate), -20, 0.2);
  // A quiet passage more than 10 LU under the rest is gated out by the relative gate.
  auto loudThenQuiet = Tone(1000, 0.5, 5);
  auto quiet = Tone(1000, 0.01, 5);
  loudThenQuiet.insert(loudThenQuiet.end(), quiet.begin(), quiet.end());
  EXPECT_NEAR(audio::IntegratedLufs(loudThenQuiet, kRate), 20 * std::log10(0.5), 0.2);
  EXPECT_LE(audio::IntegratedLufs(std::vector<std::int16_t>(2 * kRate, 0), kRate), -70);
}

TEST(LoudnessTest, TruePeakFindsThePeakBetweenSamples) {
  // A quarter-rate sine sampled 45 degrees off its crests: every sample is at 0.707 of the peak.
  auto tone = Tone(kRate / 4.0, 0.5, 1, kTau / 8);
  double samplePeak = 0;
  for (auto s : tone) samplePeak = std::max(samplePeak, std::fabs(s / 32768.0));
  EXPECT_NEAR(20 * std::log10(samplePeak), -9.03, 0.05);
  EXPECT_NEAR(audio::TruePeakDbfs(tone), -6.02, 0.3);
  EXPECT_NEAR(audio::TruePeakDbfs(Tone(1000, 0.5, 1)), -6.02, 0.1);
}

TEST(LoudnessTest, LongestQuietRun) {
  auto mix = Tone(1000, 0.1, 1);                  // -23 dBFS RMS
  mix.resize(mix.size() + 2 * kRate * 3 / 2, 0);  // 1.5 s of silence
  auto faint = Tone(1000, 0.003, 2);              // about -53 dBFS: quiet too
  mix.insert(mix.end(), faint.begin(), faint.end());
  auto loud = Tone(1000, 0.1, 1);
  mix.insert(mix.end(), loud.begin(), loud.end());
  mix.resize(mix.size() + 2 * kRate / 2, 0);
  EXPECT_NEAR(audio::LongestQuietSeconds(mix, kRate, -45), 3.5, 0.11);
  EXPECT_EQ(audio::LongestQuietSeconds(Tone(1000, 0.1, 2), kRate, -45), 0);
}

TEST(LoudnessTest, BandShareOfTonesAndMixtures) {
  auto mono = [](std::initializer_list<std::pair<double, double>> partials) {
    std::vector<float> out(kRate / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
      for (auto [hz, a] : partials) out[i] += float(a * std::sin(kTau * hz * double(i) / kRate));
    return out;
  };
  EXPECT_GT(audio::BandShare(mono({{1000, 1}}), kRate, 300, 5000), 0.99);
  EXPECT_LT(audio::BandShare(mono({{100, 1}}), kRate, 300, 5000), 0.01);
  EXPECT_LT(audio::BandShare(mono({{9000, 1}}), kRate, 300, 5000), 0.01);
  // Equal amplitudes: equal energies.
  EXPECT_NEAR(audio::BandShare(mono({{100, 1}, {1000, 1}}), kRate, 300, 5000), 0.5, 0.02);
}

}  // namespace
