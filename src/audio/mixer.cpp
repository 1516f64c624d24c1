/*
 * Mixes one-shot clips, a hum and filtered noise into 16-bit stereo. Play fills a voice slot,
 * while SetTow, SetWind and StopLoops only set targets; Render moves the smoothed values towards
 * them and makes the samples. Phase, noise, filter and limiter state carry over between Render
 * calls, so consecutive blocks join without a break.
 */
#include "audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace audio {

namespace {
constexpr float kTau = 6.28318530718f;
constexpr float kLimit = 0.89f;  // about -1 dB full scale
// Per-sample smoothing of the loops' targets: about 20 ms.
constexpr float kGlide = 1.f / (0.02f * kSampleRate);
}  // namespace

void Mixer::Play(Sfx sfx, float gain, float pan) {
  Voice* slot = &voices_[0];
  for (Voice& v : voices_) {
    if (!v.clip) {
      slot = &v;
      break;
    }
    if (v.started < slot->started) slot = &v;
  }
  pan = std::clamp(pan, -1.f, 1.f);
  // Equal-power panning: -1 gives angle 0 and all left, 0 gives 45 degrees and about 0.707 on each
  // side.
  float angle = (pan + 1) * 0.25f * 3.14159265f;
  slot->clip = &bank_.clip(sfx);
  slot->pos = 0;
  slot->left = gain * std::cos(angle);
  slot->right = gain * std::sin(angle);
  // Rising start numbers let the search above find the oldest voice as the smallest.
  slot->started = ++voiceCounter_;
}

void Mixer::SetTow(bool towed, float speed) {
  towGainTarget_ = towed ? 0.09f : 0.f;
  // Low and steady at cruising speed, climbing as the tow pulls the rider faster.
  towFreqTarget_ = 55.f + std::clamp(speed, 0.f, 120.f) * 1.6f;
}

void Mixer::SetWind(float speed) {
  float k = std::clamp(speed / 70.f, 0.f, 1.f);
  // Squared, so slow riding stays quiet: speed 35 gives k = 0.5 and a gain of 0.055, a quarter of
  // the full 0.22.
  windGainTarget_ = 0.22f * k * k;
  windCutTarget_ = 0.015f + 0.09f * k;
}

void Mixer::StopLoops() {
  towGainTarget_ = 0;
  windGainTarget_ = 0;
}

void Mixer::Render(std::int16_t* out, int frames) {
  for (int i = 0; i < frames; ++i) {
    float l = 0, r = 0;
    for (Voice& v : voices_) {
      if (!v.clip) continue;
      float s = (*v.clip)[v.pos];
      l += s * v.left;
      r += s * v.right;
      // Clearing the clip after its last sample is what frees the slot for Play.
      if (++v.pos >= v.clip->size()) v.clip = nullptr;
    }
    towGain_ += (towGainTarget_ - towGain_) * kGlide;
    towFreq_ += (towFreqTarget_ - towFreq_) * kGlide;
    windGain_ += (windGainTarget_ - windGain_) * kGlide;
    windCut_ += (windCutTarget_ - windCut_) * kGlide;
    if (towGain_ > 1e-5f) {
      towPhase_ += towFreq_ / kSampleRate;
      // Wrapping to 0..1 keeps float precision however long the hum lasts.
      towPhase_ -= std::floor(towPhase_);
      float p = kTau * towPhase_;
      float hum = std::sin(p) + 0.5f * std::sin(2 * p) + 0.25f * std::sin(3 * p);
      l += hum * towGain_;
      r += hum * towGain_;
    }
    if (windGain_ > 1e-5f) {
      noise_ ^= noise_ << 13;
      noise_ ^= noise_ >> 17;
      noise_ ^= noise_ << 5;
      float white = static_cast<float>(noise_) / 2147483648.f - 1.f;
      windLow_ += windCut_ * (white - windLow_);
      windLow2_ += windCut_ * (windLow_ - windLow2_);
      float w = windLow2_ * windGain_ * 6.f;
      l += w;
      r += w * 0.9f;
    }
    l *= masterGain;
    r *= masterGain;
    // Peak limiter: instant attack keeps every sample under the limit, a slow release
    // brings the level back without pumping.
    float peak = std::max(std::fabs(l), std::fabs(r));
    // The release takes about 5000 samples, or 0.1 s, to fall to 37%.
    limiterEnvelope_ = std::max(peak, limiterEnvelope_ * 0.9998f);
    if (limiterEnvelope_ > kLimit) {
      // One gain for both channels keeps the stereo balance: an envelope of 1.78 halves both.
      float g = kLimit / limiterEnvelope_;
      l *= g;
      r *= g;
    }
    out[2 * i] = static_cast<std::int16_t>(std::lround(std::clamp(l, -1.f, 1.f) * 32767.f));
    out[2 * i + 1] = static_cast<std::int16_t>(std::lround(std::clamp(r, -1.f, 1.f) * 32767.f));
  }
}

}  // namespace audio
