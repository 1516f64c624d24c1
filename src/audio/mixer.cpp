#include "audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace audio {

namespace {
constexpr float kTau = 6.28318530718f;
// About -2 dB full scale: a sample ceiling, and the peaks between samples can come 0.7 dB above
// it, so true peaks stay under -1 dBFS.
constexpr float kLimit = 0.8f;
// Per-sample smoothing of the loops' targets: about 20 ms.
constexpr float kGlide = 1.f / (0.02f * kSampleRate);
// Envelope releases per sample: the limiter's slow one, the ducking's quicker one.
constexpr float kLimiterRelease = 0.9998f;
const float kDuckRelease = std::exp(-1.f / (0.25f * kSampleRate));
// Bus levels before the master gain.
constexpr float kMusicLevel = 0.5f, kRivalLevel = 0.7f;
// How far the music dips under a loud effect (1 / (1 + k * envelope)).
constexpr float kMusicDuck = 2.5f, kRivalDuck = 3.f;
// However many rivals sound at once, their bus peaks no higher than this: under the player's own.
constexpr float kRivalCeiling = 0.3f;
const float kRivalRelease = std::exp(-1.f / (0.05f * kSampleRate));

float OnePole(float hz) {
  return 1.f - std::exp(-kTau * hz / kSampleRate);
}
}  // namespace

Mixer::Mixer(const SoundBank& bank) : bank_(bank), humTable_(Music::kTableSize + 1) {
  // The hum's fundamental is soft and its third to sixth harmonics carry it: a buzz a phone can
  // play, with the low end still there on headphones.
  constexpr std::array<float, 8> kHum{0.3f, 0.6f, 1.f, 0.8f, 0.6f, 0.4f, 0.25f, 0.15f};
  float top = 0;
  for (int i = 0; i < Music::kTableSize; ++i) {
    float x = kTau * static_cast<float>(i) / Music::kTableSize, v = 0;
    for (std::size_t n = 0; n < kHum.size(); ++n) v += kHum[n] * std::sin(x * float(n + 1));
    humTable_[static_cast<std::size_t>(i)] = v;
    top = std::max(top, std::fabs(v));
  }
  for (float& v : humTable_) v /= top;
  humTable_.back() = humTable_.front();
  // The wind's noise: white noise through two high-pass stages (no rumble) and two low-pass
  // stages (no hiss), run twice round so the loop's seam is no seam.
  windTable_.resize(std::size_t(1) << 17);
  std::uint32_t noise = 0x2545F491u;
  float h1 = 0, h2 = 0, l1 = 0, l2 = 0;
  const float high = OnePole(350.f), low = OnePole(3500.f);
  for (int pass = 0; pass < 2; ++pass)
    for (float& v : windTable_) {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      float white = static_cast<float>(noise) / 2147483648.f - 1.f;
      h1 += high * (white - h1);
      float h = white - h1;
      h2 += high * (h - h2);
      h -= h2;
      l1 += low * (h - l1);
      l2 += low * (l1 - l2);
      v = l2;
    }
}

void Mixer::Start(std::span<Voice> pool, std::uint64_t counter, const std::vector<float>& clip,
                  float gain, float pan) {
  Voice* slot = &pool[0];
  for (Voice& v : pool) {
    if (!v.clip) {
      slot = &v;
      break;
    }
    if (v.started < slot->started) slot = &v;
  }
  pan = std::clamp(pan, -1.f, 1.f);
  float angle = (pan + 1) * 0.25f * 3.14159265f;
  slot->clip = &clip;
  slot->pos = 0;
  slot->left = gain * std::cos(angle);
  slot->right = gain * std::sin(angle);
  slot->started = counter;
}

void Mixer::Play(Sfx sfx, float gain, float pan) {
  Start(voices_, ++voiceCounter_, bank_.clip(sfx), gain, pan);
}

void Mixer::PlayRival(Sfx sfx, float gain, float pan) {
  Start(rivals_, ++voiceCounter_, bank_.clip(sfx), std::min(gain, 1.f), pan);
}

void Mixer::SetTow(bool towed, float speed) {
  towGainTarget_ = towed ? 0.16f : 0.f;
  // Steady at cruising speed, climbing as the tow pulls the rider faster.
  towFreqTarget_ = 140.f + std::clamp(speed, 0.f, 120.f) * 2.f;
}

void Mixer::SetWind(float speed) {
  if (speed <= 0) {
    windGainTarget_ = 0;
    return;
  }
  float k = std::clamp(speed / 70.f, 0.f, 1.f);
  windGainTarget_ = 0.05f + 0.3f * k * k;
  windCutTarget_ = OnePole(1500.f + 6000.f * k);
}

void Mixer::StopLoops() {
  towGainTarget_ = 0;
  windGainTarget_ = 0;
}

void Mixer::Mix(std::span<Voice> pool, float* left, float* right, int frames) {
  for (Voice& v : pool) {
    if (!v.clip) continue;
    int n = std::min<int>(frames, static_cast<int>(v.clip->size() - v.pos));
    const float* s = v.clip->data() + v.pos;
    for (int i = 0; i < n; ++i) {
      left[i] += s[i] * v.left;
      right[i] += s[i] * v.right;
    }
    v.pos += static_cast<std::size_t>(n);
    if (v.pos >= v.clip->size()) v.clip = nullptr;
  }
}

void Mixer::Render(std::int16_t* out, int frames, const Stems& stems) {
  for (int done = 0; done < frames; done += kBlock)
    RenderBlock(out, std::min(kBlock, frames - done), stems, done);
}

void Mixer::RenderBlock(std::int16_t* out, int frames, const Stems& stems, int offset) {
  auto n = static_cast<std::size_t>(frames);
  std::fill_n(playerLeft_.begin(), n, 0.f);
  std::fill_n(playerRight_.begin(), n, 0.f);
  std::fill_n(rivalLeft_.begin(), n, 0.f);
  std::fill_n(rivalRight_.begin(), n, 0.f);
  std::fill_n(musicLeft_.begin(), n, 0.f);
  std::fill_n(musicRight_.begin(), n, 0.f);
  // With no rival sounding, their bus and its envelope's arithmetic are skipped.
  bool rivals = rivalEnvelope_ > 1e-6f;
  for (const Voice& v : rivals_) rivals = rivals || v.clip;
  Mix(voices_, playerLeft_.data(), playerRight_.data(), frames);
  Mix(rivals_, rivalLeft_.data(), rivalRight_.data(), frames);
  if (musicOn_) music_.Render(musicLeft_.data(), musicRight_.data(), frames);
  out += 2 * offset;
  std::int16_t* musicStem = stems.music ? stems.music + 2 * offset : nullptr;
  std::int16_t* effectStem = stems.effects ? stems.effects + 2 * offset : nullptr;
  // Rounded to the nearest step, halves away from zero (as lround, without its call).
  auto toPcm = [](float v) {
    float x = std::clamp(v, -1.f, 1.f) * 32767.f;
    return static_cast<std::int16_t>(x + (x < 0 ? -0.5f : 0.5f));
  };
  float duck = 0;
  auto glide = [](float& value, float target) {
    if (value == target) return;
    value += (target - value) * kGlide;
    if (std::fabs(target - value) < 1e-6f) value = target;
  };
  for (std::size_t i = 0; i < n; ++i) {
    float pl = playerLeft_[i], pr = playerRight_[i];
    playerEnvelope_ =
        std::max(std::max(std::fabs(pl), std::fabs(pr)), playerEnvelope_ * kDuckRelease);
    float l = pl, r = pr;
    if (rivals) {
      float rl = rivalLeft_[i] * kRivalLevel, rr = rivalRight_[i] * kRivalLevel;
      rivalEnvelope_ =
          std::max(std::max(std::fabs(rl), std::fabs(rr)), rivalEnvelope_ * kRivalRelease);
      float rivalGain = std::min(1.f, kRivalCeiling / std::max(rivalEnvelope_, 1e-6f)) /
                        (1 + kRivalDuck * playerEnvelope_);
      l += rl * rivalGain;
      r += rr * rivalGain;
    }
    effectEnvelope_ =
        std::max(std::max(std::fabs(l), std::fabs(r)), effectEnvelope_ * kDuckRelease);

    glide(towGain_, towGainTarget_);
    glide(towFreq_, towFreqTarget_);
    glide(windGain_, windGainTarget_);
    glide(windCut_, windCutTarget_);
    if (towGain_ > 1e-5f) {
      towPhase_ += static_cast<std::uint32_t>(towFreq_ * (4294967296.f / kSampleRate));
      std::uint32_t at = towPhase_ >> 21;
      float frac = static_cast<float>(towPhase_ & 0x1FFFFF) * (1.f / 2097152.f);
      float hum = humTable_[at] + frac * (humTable_[at + 1] - humTable_[at]);
      l += hum * towGain_;
      r += hum * towGain_;
    }
    if (windGain_ > 1e-5f) {
      windPos_ = (windPos_ + 1) & (windTable_.size() - 1);
      windLow_ += windCut_ * (windTable_[windPos_] - windLow_);
      float w = windLow_ * windGain_ * 2.f;
      l += w;
      r += w * 0.9f;
    }
    // The music's dip follows the effects' envelope; a step every 16 samples is smooth enough.
    if (i % 16 == 0) duck = kMusicLevel / (1 + kMusicDuck * effectEnvelope_);
    float ml = musicLeft_[i] * duck, mr = musicRight_[i] * duck;
    l *= masterGain;
    r *= masterGain;
    ml *= masterGain;
    mr *= masterGain;
    if (effectStem) {
      effectStem[2 * i] = toPcm(l);
      effectStem[2 * i + 1] = toPcm(r);
    }
    if (musicStem) {
      musicStem[2 * i] = toPcm(ml);
      musicStem[2 * i + 1] = toPcm(mr);
    }
    l += ml;
    r += mr;
    // Peak limiter: instant attack keeps every sample under the limit, a slow release
    // brings the level back without pumping.
    float peak = std::max(std::fabs(l), std::fabs(r));
    limiterEnvelope_ = std::max(peak, limiterEnvelope_ * kLimiterRelease);
    if (limiterEnvelope_ > kLimit) {
      float g = kLimit / limiterEnvelope_;
      l *= g;
      r *= g;
    }
    out[2 * i] = toPcm(l);
    out[2 * i + 1] = toPcm(r);
  }
}

}  // namespace audio
