/*
 * Measures finished 16-bit stereo mixes, and the spectrum of mono clips. MeasureLoudness makes
 * separate passes over the same samples for gated loudness, interpolated peak and quiet windows,
 * then gathers the results. The loudness pass filters each channel, sums the energy in 100 ms
 * steps and gates overlapping blocks built from them. BandShare stands apart, with an FFT of its
 * own. Nothing is kept between calls.
 */
#include "audio/loudness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace audio {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Remembers its last two inputs and outputs, so it must see one channel's samples in order, and
// each channel needs its own copy.
struct Biquad {
  double b0, b1, b2, a1, a2;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double operator()(double x) {
    double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// The K-weighting pair at any rate, from the analogue prototypes the standard's 48 kHz
// coefficients come from: a high shelf (+4 dB above about 1.5 kHz, the head's effect) and a
// high pass near 38 Hz.
std::array<Biquad, 2> KWeighting(int rate) {
  double fs = rate;
  double f0 = 1681.974450955533, gain = 3.999843853973347, q = 0.7071752369554196;
  // The tangent pre-warps the corner, so the bilinear transform puts it at f0 whatever the rate.
  double k = std::tan(kPi * f0 / fs);
  double vh = std::pow(10.0, gain / 20), vb = std::pow(vh, 0.4996667741545416);
  double a0 = 1 + k / q + k * k;
  Biquad shelf{(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0,
               (vh - vb * k / q + k * k) / a0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
  f0 = 38.13547087602444;
  q = 0.5003270373238773;
  k = std::tan(kPi * f0 / fs);
  a0 = 1 + k / q + k * k;
  // The numerator sums to zero, so a constant offset in the samples adds nothing to the loudness.
  Biquad high{1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
  return {shelf, high};
}

// Zero energy has no logarithm and maps to -200, below both gates' reach; a mean square of 1 gives
// -0.691.
double ToLufs(double meanSquare) {
  return meanSquare > 0 ? -0.691 + 10 * std::log10(meanSquare) : -200;
}

}  // namespace

// Needs a rate of at least 10, as the step length is a divisor. Under 400 ms there is no block and
// the result is -200.
double IntegratedLufs(std::span<const std::int16_t> stereo, int sampleRate) {
  std::size_t frames = stereo.size() / 2;
  // Mean squares of the K-weighted channels summed, per 100 ms step.
  std::size_t step = static_cast<std::size_t>(sampleRate) / 10;
  std::vector<double> steps;
  auto left = KWeighting(sampleRate), right = KWeighting(sampleRate);
  double sum = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    double l = left[1](left[0](stereo[2 * i] / 32768.0));
    double r = right[1](right[0](stereo[2 * i + 1] / 32768.0));
    sum += l * l + r * r;
    if ((i + 1) % step == 0) {
      steps.push_back(sum / static_cast<double>(step));
      sum = 0;
    }
  }
  // 400 ms blocks overlapping by 75 %.
  std::vector<double> blocks;
  // Adding to i, not subtracting from the unsigned size, keeps this right below four steps. Ten
  // steps give seven blocks.
  for (std::size_t i = 0; i + 4 <= steps.size(); ++i)
    blocks.push_back((steps[i] + steps[i + 1] + steps[i + 2] + steps[i + 3]) / 4);
  // Averages energies, not decibels; 0 means that no block passed.
  auto gatedMean = [&](double gate) {
    double total = 0;
    int count = 0;
    for (double z : blocks)
      if (ToLufs(z) > gate) {
        total += z;
        ++count;
      }
    return count ? total / count : 0.0;
  };
  double absolute = gatedMean(-70);
  if (absolute <= 0) return -200;
  // A first mean of -20 LUFS sets the second gate at -30. The loudest block is at or above the
  // mean, so something passes.
  return ToLufs(gatedMean(ToLufs(absolute) - 10));
}

double TruePeakDbfs(std::span<const std::int16_t> stereo) {
  // 4x oversampling by a windowed-sinc interpolator, 12 taps a phase.
  constexpr int kPhases = 4, kTaps = 12;
  std::array<std::array<double, kTaps>, kPhases> filter{};
  for (int p = 0; p < kPhases; ++p)
    for (int t = 0; t < kTaps; ++t) {
      // Tap 5 of phase 0 has x = 0 and the other taps there fall on the sinc's zeros, so phase 0
      // returns the sample itself; phase 2 estimates the point halfway to the next.
      double x = (t - kTaps / 2 + 1) - static_cast<double>(p) / kPhases;
      double sinc = x == 0 ? 1 : std::sin(kPi * x) / (kPi * x);
      double w = 0.5 + 0.5 * std::cos(kPi * x / (kTaps / 2.0));  // Hann over the span
      filter[p][t] = sinc * w;
    }
  std::size_t frames = stereo.size() / 2;
  double peak = 0;
  for (int c = 0; c < 2; ++c)
    for (std::size_t i = 0; i < frames; ++i) {
      for (int p = 0; p < kPhases; ++p) {
        double v = 0;
        for (int t = 0; t < kTaps; ++t) {
          // Signed, because the first frames reach back before the clip; taps outside it count as
          // silence.
          std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i) + t - kTaps / 2 + 1;
          if (j < 0 || j >= static_cast<std::ptrdiff_t>(frames)) continue;
          v += filter[p][t] * stereo[2 * static_cast<std::size_t>(j) + c];
        }
        peak = std::max(peak, std::fabs(v) / 32768.0);
      }
    }
  return peak > 0 ? 20 * std::log10(peak) : -200;
}

double LongestQuietSeconds(std::span<const std::int16_t> stereo, int sampleRate, double dbfs) {
  std::size_t window = static_cast<std::size_t>(sampleRate) / 10;
  double limit = std::pow(10.0, dbfs / 10) * 32768.0 * 32768.0;  // mean square at `dbfs`
  int run = 0, longest = 0;
  // Windows lie end to end from the start, and a partial last one is ignored.
  for (std::size_t at = 0; at + 2 * window <= stereo.size(); at += 2 * window) {
    double sum = 0;
    for (std::size_t i = at; i < at + 2 * window; ++i) sum += double(stereo[i]) * stereo[i];
    run = sum / double(2 * window) < limit ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest * 0.1;
}

LoudnessReport MeasureLoudness(std::span<const std::int16_t> stereo, int sampleRate) {
  LoudnessReport r;
  r.integratedLufs = IntegratedLufs(stereo, sampleRate);
  r.truePeakDbfs = TruePeakDbfs(stereo);
  r.longestQuietSeconds = LongestQuietSeconds(stereo, sampleRate, kQuietDbfs);
  r.seconds = static_cast<double>(stereo.size() / 2) / sampleRate;
  return r;
}

double BandShare(std::span<const float> mono, int sampleRate, double lowHz, double highHz) {
  std::size_t n = 1;
  while (n < mono.size()) n *= 2;
  std::vector<std::complex<double>> x(n);
  for (std::size_t i = 0; i < mono.size(); ++i) x[i] = mono[i];
  // Iterative radix-2 FFT.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    // Counts j upwards in bit-reversed order: for n = 8, i = 1 gives j = 4. Swapping only when i <
    // j keeps a pair from being swapped back.
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (std::size_t len = 2; len <= n; len *= 2) {
    std::complex<double> w = std::polar(1.0, -2 * kPi / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> wk = 1;
      for (std::size_t k = 0; k < len / 2; ++k, wk *= w) {
        std::complex<double> a = x[i + k], b = x[i + k + len / 2] * wk;
        x[i + k] = a + b;
        x[i + k + len / 2] = a - b;
      }
    }
  }
  double in = 0, total = 0;
  // Real input mirrors its spectrum, so the bins up to n / 2 are enough.
  for (std::size_t k = 0; k <= n / 2; ++k) {
    double e = std::norm(x[k]);
    double hz = static_cast<double>(k) * sampleRate / static_cast<double>(n);
    total += e;
    if (hz >= lowHz && hz < highHz) in += e;
  }
  return total > 0 ? in / total : 0;
}

}  // namespace audio
