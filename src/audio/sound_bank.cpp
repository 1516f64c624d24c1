#include "audio/sound_bank.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "audio/noise.h"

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
  {  // The line snaps taut: a click and a short twang, an octave and a fifth over a low pluck.
    Noise noise(23);
    c[static_cast<int>(Sfx::LineTaut)] = Make(0.2f, 0.6f, [&](float t) {
      float twang = std::sin(kTau * 330 * t) + 0.6f * std::sin(kTau * 660 * t) +
                    0.35f * std::sin(kTau * 990 * t);
      float low = 0.4f * std::sin(kTau * 165 * t);
      float click = t < 0.004f ? noise() : 0.f;
      return (twang + low) * Envelope(t, 0.002f, 0.05f) + 1.5f * click;
    });
  }
  {  // Letting go: a quick rising blip.
    Chirp blip(520, 1150, 0.12f);
    c[static_cast<int>(Sfx::Release)] =
        Make(0.18f, 0.5f, [&](float t) { return blip(t) * Envelope(t, 0.005f, 0.05f); });
  }
  {  // A car bump: a crunch of mid-band grit and a hollow knock, over a low thud.
    Noise noise(37);
    Chirp knock(480, 260, 0.08f), thud(130, 45, 0.25f);
    float low = 0, band = 0;
    c[static_cast<int>(Sfx::CarBump)] = Make(0.4f, 0.9f, [&](float t) {
      low += 0.35f * (noise() - low);  // under about 3.3 kHz
      band += 0.08f * (low - band);    // what is left over about 650 Hz
      float crunch = 2.2f * (low - band) * Envelope(t, 0.001f, 0.05f);
      return crunch + knock(t) * Envelope(t, 0.002f, 0.06f) +
             0.3f * thud(t) * Envelope(t, 0.003f, 0.11f);
    });
  }
  {  // A kick: a bright smack and a rasp over a punchy low hit.
    Noise noise(41);
    Chirp smack(950, 420, 0.05f), punch(220, 90, 0.12f);
    float low = 0;
    c[static_cast<int>(Sfx::Kick)] = Make(0.3f, 0.85f, [&](float t) {
      low += 0.4f * (noise() - low);
      return smack(t) * Envelope(t, 0.001f, 0.045f) + 0.9f * low * Envelope(t, 0.001f, 0.03f) +
             0.4f * punch(t) * Envelope(t, 0.002f, 0.07f);
    });
  }
  {  // Knocked out: a long falling whistle with a wobble.
    Chirp whistle(1100, 330, 0.9f);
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
}

}  // namespace audio
