#pragma once
// Loudness as a listener (and a loudness meter) hears it: integrated loudness after ITU-R
// BS.1770 (K-weighting, 400 ms blocks, absolute and relative gates), the true peak (4x
// oversampled), the longest quiet stretch and the share of a clip's energy in a band. Used by
// the tests and `towline loudness` to hold the mix to its targets.
#include <cstdint>
#include <span>

namespace audio {

struct LoudnessReport {
  double integratedLufs = -70;  // -70 or lower: nothing passed the gates
  double truePeakDbfs = -100;
  double longestQuietSeconds = 0;  // longest run of 100 ms windows below kQuietDbfs
  double seconds = 0;
};

constexpr double kQuietDbfs = -45;

// Interleaved stereo 16-bit samples at `sampleRate`.
LoudnessReport MeasureLoudness(std::span<const std::int16_t> stereo, int sampleRate);
double IntegratedLufs(std::span<const std::int16_t> stereo, int sampleRate);
double TruePeakDbfs(std::span<const std::int16_t> stereo);
// The longest run of whole 100 ms windows whose RMS (both channels) is below `dbfs`, in seconds.
double LongestQuietSeconds(std::span<const std::int16_t> stereo, int sampleRate, double dbfs);

// The share (0..1) of a mono clip's energy between `lowHz` and `highHz`, from its spectrum.
double BandShare(std::span<const float> mono, int sampleRate, double lowHz, double highHz);

}  // namespace audio
