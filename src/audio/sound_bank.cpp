#include "audio/sound_bank.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace audio {

namespace {

constexpr float kTau = 6.28318530718f;

// A clip of `seconds`, filled by `sample(t)`; scaled so its peak is `peak`.
template <class F>
std::vector<float> Make(float seconds, float peak, F sample) {
  std::vector<float> out(static_cast<std::size_t>(seconds * kSampleRate));
  float top = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = sample(static_cast<float>(i) / kSampleRate);
    top = std::max(top, std::fabs(out[i]));
  }
  if (top > 0)
    for (float& s : out) s *= peak / top;
  return out;
}

// Deterministic white noise in [-1, 1].
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : s_(seed) {}
  float operator()() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return static_cast<float>(s_) / 2147483648.f - 1.f;
  }

 private:
  std::uint32_t s_;
};

// Attack then exponential decay.
float Envelope(float t, float attack, float decay) {
  if (t < attack) return t / attack;
  return std::exp(-(t - attack) / decay);
}

// A sine whose frequency glides exponentially from f0 to f1 over `glide` seconds.
class Chirp {
 public:
  Chirp(float f0, float f1, float glide) : f0_(f0), f1_(f1), glide_(glide) {}
  float operator()(float t) {
    float k = std::min(t / glide_, 1.f);
    phase_ += kTau * f0_ * std::pow(f1_ / f0_, k) / kSampleRate;
    return std::sin(phase_);
  }

 private:
  float f0_, f1_, glide_, phase_ = 0;
};

// A soft square-ish tone for the jingles: a few odd harmonics.
float Tone(float freq, float t) {
  float p = kTau * freq * t;
  return std::sin(p) + 0.3f * std::sin(3 * p) + 0.12f * std::sin(5 * p);
}

// Notes of `step` seconds each, the last one held for `last` seconds.
std::vector<float> Jingle(const std::vector<float>& notes, float step, float last, float peak) {
  float total = step * static_cast<float>(notes.size() - 1) + last;
  return Make(total, peak, [&](float t) {
    std::size_t n = std::min(static_cast<std::size_t>(t / step), notes.size() - 1);
    float local = t - step * static_cast<float>(n);
    float decay = n + 1 == notes.size() ? last * 0.45f : step * 0.8f;
    return Tone(notes[n], local) * Envelope(local, 0.006f, decay);
  });
}

}  // namespace

SoundBank::SoundBank() {
  auto& c = clips_;
  {  // The hook flies out: a falling zip over a hiss.
    Noise noise(11);
    Chirp zip(2400, 600, 0.22f);
    float band = 0, low = 0;
    c[static_cast<int>(Sfx::HookShot)] = Make(0.26f, 0.7f, [&](float t) {
      float cut = 0.35f - 0.25f * std::min(t / 0.26f, 1.f);
      low += cut * (noise() - low);
      band += 0.5f * (low - band);
      return (0.55f * zip(t) + 0.8f * (low - band)) * Envelope(t, 0.004f, 0.07f);
    });
  }
  {  // The line snaps taut: a click and a short twang.
    Noise noise(23);
    c[static_cast<int>(Sfx::LineTaut)] = Make(0.2f, 0.6f, [&](float t) {
      float twang = std::sin(kTau * 196 * t) + 0.5f * std::sin(kTau * 392 * t) +
                    0.25f * std::sin(kTau * 590 * t);
      float click = t < 0.004f ? noise() : 0.f;
      return twang * Envelope(t, 0.002f, 0.05f) + 1.5f * click;
    });
  }
  {  // Letting go: a quick rising blip.
    Chirp blip(520, 1150, 0.12f);
    c[static_cast<int>(Sfx::Release)] =
        Make(0.18f, 0.5f, [&](float t) { return blip(t) * Envelope(t, 0.005f, 0.05f); });
  }
  {  // A car bump: a low thud with a burst of grit.
    Noise noise(37);
    Chirp thud(130, 45, 0.25f);
    float low = 0;
    c[static_cast<int>(Sfx::CarBump)] = Make(0.4f, 0.9f, [&](float t) {
      low += 0.08f * (noise() - low);
      return thud(t) * Envelope(t, 0.003f, 0.11f) + 2.5f * low * Envelope(t, 0.001f, 0.03f);
    });
  }
  {  // A kick: a punchier, brighter hit.
    Noise noise(41);
    Chirp punch(220, 90, 0.12f);
    c[static_cast<int>(Sfx::Kick)] = Make(0.3f, 0.85f, [&](float t) {
      return punch(t) * Envelope(t, 0.002f, 0.07f) + 0.6f * noise() * Envelope(t, 0.001f, 0.02f);
    });
  }
  {  // Knocked out: a long falling whistle with a wobble.
    Chirp whistle(950, 140, 0.9f);
    c[static_cast<int>(Sfx::Fall)] = Make(1.f, 0.6f, [&](float t) {
      return whistle(t) * (0.8f + 0.2f * std::sin(kTau * 7 * t)) * Envelope(t, 0.02f, 0.45f);
    });
  }
  // The finish line: a bell of inharmonic partials.
  c[static_cast<int>(Sfx::Finish)] = Make(1.f, 0.6f, [](float t) {
    return std::sin(kTau * 880 * t) * std::exp(-t / 0.5f) +
           0.6f * std::sin(kTau * 1584 * t) * std::exp(-t / 0.3f) +
           0.4f * std::sin(kTau * 2376 * t) * std::exp(-t / 0.18f);
  });
  c[static_cast<int>(Sfx::WinJingle)] =
      Jingle({523.25f, 659.25f, 783.99f, 1046.5f}, 0.13f, 0.6f, 0.55f);
  c[static_cast<int>(Sfx::LoseJingle)] =
      Jingle({392.f, 369.99f, 349.23f, 293.66f}, 0.2f, 0.7f, 0.5f);
}

}  // namespace audio
