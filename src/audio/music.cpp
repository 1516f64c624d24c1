/*
 * Plays the game's music from a sequencer of sixteenth steps and a fixed pool of voices. Render
 * cuts the requested frames at step boundaries; at each one Step starts the notes of the loop or
 * of a sting, and RenderVoices then sounds them until the next. Loop voices pass through a scratch
 * buffer and a gliding gain, while sting voices go straight to the output. SetStyle, SetLoop and
 * Sting zero the step countdown, so their effect is heard at the start of the next Render. Render
 * adds to the buffers it is given, so the caller clears them first.
 */
#include "audio/music.h"

#include <algorithm>
#include <cmath>

#include "audio/noise.h"
#include "audio/sound_bank.h"

namespace audio {

namespace {

constexpr float kTau = 6.28318530718f;
constexpr int kBarSteps = 16, kLoopSteps = 4 * kBarSteps;
// Must agree with Music::kTableSize: the top 11 bits of a 32-bit phase index the table and the
// other 21 are the fraction between two entries.
constexpr int kTableBits = 11;     // 2048 samples a cycle
constexpr float kRelease = 0.03f;  // seconds: how fast a held note lets go
// Per-sample glide of the loop's gain: about 150 ms.
constexpr float kLoopGlide = 1.f / (0.15f * kSampleRate);

constexpr std::array<int, 7> kMinorScale{0, 2, 3, 5, 7, 8, 10};
constexpr std::array<int, 7> kMajorScale{0, 2, 4, 5, 7, 9, 11};
// Chord roots (scale degrees) bar by bar: i VI III VII in minor, I V vi IV in major.
constexpr std::array<int, 4> kMinorChords{0, 5, 2, 6};
constexpr std::array<int, 4> kMajorChords{0, 4, 5, 3};
// Which chord tone the race's arpeggio plays on each sixteenth (0 is the root; 3 an octave up).
constexpr std::array<int, kBarSteps> kRaceArp{0, 1, 2, 3, 2, 1, 2, 3, 0, 1, 2, 4, 3, 2, 1, 2};
// LoopStep reads only the even entries, so the menu's tune is 0 2 1 3 2 1 4 2 in eighths.
constexpr std::array<int, kBarSteps> kMenuArp{0, 0, 2, 0, 1, 0, 3, 0, 2, 0, 1, 0, 4, 0, 2, 0};

// One cycle from harmonic amplitudes (index 0 is the fundamental), peak 1.
std::vector<float> Table(std::initializer_list<float> harmonics) {
  // The extra entry repeats the first, so interpolation at the last index can read at + 1 without
  // wrapping. At least one harmonic must be non-zero, as the peak is a divisor.
  std::vector<float> t(Music::kTableSize + 1);
  float top = 0;
  for (int i = 0; i < Music::kTableSize; ++i) {
    float x = kTau * static_cast<float>(i) / Music::kTableSize, v = 0;
    int n = 1;
    for (float a : harmonics) v += a * std::sin(x * static_cast<float>(n++));
    t[static_cast<std::size_t>(i)] = v;
    top = std::max(top, std::fabs(v));
  }
  for (float& v : t) v /= top;
  t.back() = t.front();
  return t;
}

// Calls `sample` once per output sample, in time order, so the lambdas may carry a phase or filter
// state from call to call. The result is scaled to peak 1, which leaves loudness to Hit's gain.
template <class F>
std::vector<float> DrumHit(float seconds, F sample) {
  std::vector<float> out(static_cast<std::size_t>(seconds * kSampleRate));
  float top = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = sample(static_cast<float>(i) / kSampleRate);
    top = std::max(top, std::fabs(out[i]));
  }
  for (float& v : out) v /= top;
  return out;
}

// The factor that, applied every sample, brings a level down to 1/e (37 %) after `seconds`.
// Falling 60 dB takes about 6.9 times as long.
float PerSample(float seconds) {
  return std::exp(-1.f / (seconds * kSampleRate));
}

}  // namespace

Music::Music() {
  // The bass keeps its fundamental soft and its overtones strong: a phone's speaker plays the
  // overtones and the ear fills in the note.
  tables_[static_cast<int>(Instrument::Bass)] =
      Table({0.55f, 0.5f, 0.33f, 0.25f, 0.2f, 0.16f, 0.14f, 0.12f, 0.1f, 0.09f, 0.08f, 0.07f});
  tables_[static_cast<int>(Instrument::Pad)] = Table({1, 0.6f, 0.35f, 0.25f, 0.15f, 0.1f});
  tables_[static_cast<int>(Instrument::Pluck)] =
      Table({1, 0.45f, 0.27f, 0.19f, 0.14f, 0.11f, 0.09f, 0.07f, 0.06f, 0.05f});
  tables_[static_cast<int>(Instrument::Bell)] = Table({1, 0.5f, 0, 0.3f, 0, 0.2f});
  {  // Kick: a falling sine with a bright click on top.
    Noise noise(5);
    float phase = 0;
    drums_[static_cast<int>(Drum::Kick)] = DrumHit(0.3f, [&](float t) {
      // The pitch falls from 160 Hz towards 48 Hz, so the phase is summed step by step; sin(kTau *
      // f * t) with a changing f would give the wrong pitch.
      phase += kTau * (48 + 112 * std::exp(-t / 0.03f)) / kSampleRate;
      float click = 0.5f * noise() * std::exp(-t / 0.003f) +
                    0.4f * std::sin(kTau * 1200 * t) * std::exp(-t / 0.008f);
      return std::sin(phase) * std::exp(-t / 0.12f) + click;
    });
  }
  {  // Snare: a band of noise over a short low tone.
    Noise noise(7);
    float low = 0, high = 0;
    drums_[static_cast<int>(Drum::Snare)] = DrumHit(0.25f, [&](float t) {
      float n = noise();
      // The difference of a fast and a slow low pass leaves the band between them.
      low += 0.5f * (n - low);
      high += 0.08f * (low - high);
      return (low - high) * std::exp(-t / 0.07f) +
             0.5f * std::sin(kTau * 200 * t) * std::exp(-t / 0.04f);
    });
  }
  {  // Hat: high noise, very short.
    Noise noise(13);
    float low = 0;
    drums_[static_cast<int>(Drum::Hat)] = DrumHit(0.06f, [&](float t) {
      float n = noise();
      low += 0.3f * (n - low);
      return (n - low) * std::exp(-t / 0.015f);
    });
  }
  // Passes the style to itself, to clamp its tempo and work out the step length before the first
  // Render.
  SetStyle(style_);
}

// At 120 beats a minute a step lasts 60 / 480 = 0.125 s. The clamp keeps the step length well
// above zero, which Render's loop needs to move on. The loop restarts from its first bar, but
// sounding voices ring on and a running sting keeps its place.
void Music::SetStyle(const MusicStyle& style) {
  style_ = style;
  style_.tempo = std::clamp(style.tempo, 40.f, 240.f);
  stepSamples_ = static_cast<int>(std::lround(kSampleRate * 60.0 / (style_.tempo * 4)));
  step_ = 0;
  untilStep_ = 0;
}

void Music::SetLoop(MusicLoop loop) {
  // Asking again for the loop that is playing must not restart it. A real change also drops the
  // rest of a sting.
  if (loop == loop_) return;
  loop_ = loop;
  step_ = 0;
  untilStep_ = 0;
  stingSteps_ = 0;
}

void Music::Sting(bool win) {
  stingWin_ = win;
  stingStep_ = 0;
  // A bar and a half, during which Step holds the loop back.
  stingSteps_ = 24;
  untilStep_ = 0;
}

// Semitones above the key's root for a chord tone. Stacking every second scale degree makes
// indices 0 to 4 the root, third, fifth, seventh and ninth. In minor, bar 1 and index 2 give
// degree 5 + 4 = 9, which is scale[2] + 12 = 15.
int Music::ChordNote(int bar, int index) const {
  const auto& scale = style_.minor ? kMinorScale : kMajorScale;
  int root = (style_.minor ? kMinorChords : kMajorChords)[static_cast<std::size_t>(bar % 4)];
  int degree = root + 2 * index;
  return scale[static_cast<std::size_t>(degree % 7)] + 12 * (degree / 7);
}

// With no idle voice, the one started longest ago is handed out still sounding; Note and Hit
// overwrite it whole.
Music::Voice& Music::FreeVoice() {
  Voice* slot = &voices_[0];
  for (Voice& v : voices_) {
    if (!v.table && !v.hit) return v;
    if (v.started < slot->started) slot = &v;
  }
  return *slot;
}

void Music::Note(Instrument instrument, int midi, float gain, float seconds, float pan,
                 bool sting) {
  Voice& v = FreeVoice();
  v = Voice{};
  v.table = tables_[static_cast<int>(instrument)].data();
  double hz = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
  // A full cycle is 2^32, so the phase wraps by unsigned overflow.
  v.step = static_cast<std::uint32_t>(hz / kSampleRate * 4294967296.0);
  // The envelope decays from the note's start; there is no sustain. A pad's time constant is its
  // own length, so it is still at 37 % when its hold ends.
  float tau = instrument == Instrument::Pad    ? seconds
              : instrument == Instrument::Bass ? 0.35f
                                               : 0.18f;
  if (instrument == Instrument::Bell) tau = 0.6f;
  v.decay = PerSample(tau);
  v.env = 1;
  v.ramp = 0;
  // The short rise from zero keeps a note from starting with a click; pads swell in over 60 ms.
  v.rampStep = 1.f / ((instrument == Instrument::Pad ? 0.06f : 0.004f) * kSampleRate);
  v.hold = static_cast<int>(seconds * kSampleRate);
  // Equal-power pan: the angle runs from 0 to a quarter turn, so the centre gives each side 0.707
  // of the gain.
  float angle = (std::clamp(pan, -1.f, 1.f) + 1) * 0.25f * 3.14159265f;
  v.left = gain * std::cos(angle);
  v.right = gain * std::sin(angle);
  v.sting = sting;
  v.started = ++voiceCounter_;
}

void Music::Hit(Drum drum, float gain, float pan) {
  Voice& v = FreeVoice();
  v = Voice{};
  v.hit = &drums_[static_cast<int>(drum)];
  // Stays at 1, since the decay is already in the drum's samples; RenderVoices zeroes it at their
  // end.
  v.env = 1;
  v.hold = static_cast<int>(v.hit->size());
  float angle = (std::clamp(pan, -1.f, 1.f) + 1) * 0.25f * 3.14159265f;
  v.left = gain * std::cos(angle);
  v.right = gain * std::sin(angle);
  v.started = ++voiceCounter_;
}

void Music::LoopStep(int step) {
  int bar = step / kBarSteps, s = step % kBarSteps;
  // The double remainder also holds for keys below 4: key 0 gives -4, then 8, so the bass is 48.
  int bass = 40 + ((style_.key - 4) % 12 + 12) % 12;  // E2 to D#3: the root near 100 Hz
  int pad = bass + 24, pluck = bass + 36;
  float stepSeconds = static_cast<float>(stepSamples_) / kSampleRate;
  float barSeconds = stepSeconds * kBarSteps;
  if (loop_ == MusicLoop::Race) {
    if (s % 4 == 0) Hit(Drum::Kick, 0.8f, 0);
    if (s == 4 || s == 12) Hit(Drum::Snare, 0.45f, 0.1f);
    if (s % 4 == 2) Hit(Drum::Hat, 0.3f, 0.3f);
    if (s % 2 == 1) Hit(Drum::Hat, 0.12f, -0.3f);
    if (s % 2 == 0)
      Note(Instrument::Bass, bass + ChordNote(bar, 0) + (s == 6 || s == 14 ? 12 : 0), 0.42f,
           stepSeconds * 1.5f, 0, false);
    if (s == 0)
      for (int i = 0; i < 3; ++i)
        Note(Instrument::Pad, pad + ChordNote(bar, i), 0.12f, barSeconds * 0.9f,
             -0.4f + 0.4f * static_cast<float>(i), false);
    // The fourth bar reads the pattern backwards, ending on the root just before the loop comes
    // round.
    int tone = kRaceArp[static_cast<std::size_t>(bar == 3 ? kBarSteps - 1 - s : s)];
    Note(Instrument::Pluck, pluck + ChordNote(bar, tone), s % 4 == 0 ? 0.2f : 0.14f,
         stepSeconds * 0.8f, s % 2 ? 0.35f : -0.35f, false);
  } else if (loop_ == MusicLoop::Menu) {
    if (s == 0)
      for (int i = 0; i < 3; ++i)
        Note(Instrument::Pad, pad + ChordNote(bar, i), 0.14f, barSeconds * 0.95f,
             -0.4f + 0.4f * static_cast<float>(i), false);
    if (s == 0 || s == 8)
      Note(Instrument::Bass, bass + ChordNote(bar, 0), 0.35f, barSeconds * 0.4f, 0, false);
    if (s % 2 == 0) {
      int tone = kMenuArp[static_cast<std::size_t>(s)];
      Note(Instrument::Pluck, pluck + ChordNote(bar, tone), 0.14f, stepSeconds * 1.5f,
           s % 4 ? 0.3f : -0.3f, false);
    }
    if (s % 4 == 2) Hit(Drum::Hat, 0.1f, 0.2f);
  }
}

// Winning plays major and losing minor in the style's key, whatever its mode. The last notes start
// on step 8 or 9, and the steps left out of 24 let the chord ring.
void Music::StingStep(int s) {
  int bass = 40 + ((style_.key - 4) % 12 + 12) % 12;
  int top = bass + 36;
  if (stingWin_) {
    // Up the major chord, then the chord rings.
    constexpr std::array<int, 4> kUp{0, 4, 7, 12};
    if (s % 2 == 0 && s < 8) {
      Note(Instrument::Bell, top + kUp[static_cast<std::size_t>(s / 2)], 0.3f, 0.3f, 0, true);
      Note(Instrument::Pluck, top + kUp[static_cast<std::size_t>(s / 2)], 0.2f, 0.2f, 0, true);
    }
    if (s == 0) Hit(Drum::Kick, 0.6f, 0);
    if (s == 8) {
      for (int i : {12, 16, 19}) Note(Instrument::Pad, top + i - 12, 0.16f, 1.4f, 0, true);
      Note(Instrument::Bell, top + 12, 0.3f, 1.2f, 0, true);
      Note(Instrument::Bass, bass, 0.4f, 1.2f, 0, true);
      Hit(Drum::Snare, 0.4f, 0);
    }
  } else {
    // Down a few steps, then a low minor chord fades.
    constexpr std::array<int, 3> kDown{7, 3, 2};
    if (s % 3 == 0 && s < 9)
      Note(Instrument::Pluck, top + kDown[static_cast<std::size_t>(s / 3)], 0.28f, 0.3f, 0, true);
    if (s == 9) {
      for (int i : {0, 3, 7}) Note(Instrument::Pad, top - 12 + i, 0.16f, 1.4f, 0, true);
      Note(Instrument::Bass, bass, 0.4f, 1.2f, 0, true);
    }
  }
}

void Music::Step() {
  if (stingSteps_ > 0) {
    StingStep(stingStep_++);
    // The loop comes back from its first bar, not from where the sting cut in.
    if (--stingSteps_ == 0) step_ = 0;
    return;
  }
  if (loop_ != MusicLoop::None) LoopStep(step_);
  step_ = (step_ + 1) % kLoopSteps;
}

void Music::RenderVoices(float* left, float* right, int frames, bool sting) {
  constexpr float kFraction = 1.f / (1u << (32 - kTableBits));
  float release = PerSample(kRelease);
  for (Voice& v : voices_) {
    // Each call renders one of the two groups, so a voice moves on once per chunk.
    if ((!v.table && !v.hit) || v.sting != sting) continue;
    float env = v.env, ramp = v.ramp;
    if (v.table) {
      const float* t = v.table;
      std::uint32_t phase = v.phase;
      auto sample = [&] {
        std::uint32_t at = phase >> (32 - kTableBits);
        float frac = static_cast<float>(phase & ((1u << (32 - kTableBits)) - 1)) * kFraction;
        phase += v.step;
        return t[at] + frac * (t[at + 1] - t[at]);
      };
      int i = 0;
      // Split from the loop below so that the ramp costs nothing once it has reached 1.
      for (; i < frames && ramp < 1; ++i) {  // the attack
        float s = sample() * env * ramp;
        ramp = std::min(1.f, ramp + v.rampStep);
        env *= v.decay;
        left[i] += s * v.left;
        right[i] += s * v.right;
      }
      for (; i < frames; ++i) {
        float s = sample() * env;
        env *= v.decay;
        left[i] += s * v.left;
        right[i] += s * v.right;
      }
      v.phase = phase;
    } else {
      int n = std::min<int>(frames, static_cast<int>(v.hit->size() - v.pos));
      const float* h = v.hit->data() + v.pos;
      for (int i = 0; i < n; ++i) {
        left[i] += h[i] * v.left;
        right[i] += h[i] * v.right;
      }
      v.pos += static_cast<std::size_t>(n);
      if (v.pos >= v.hit->size()) env = 0;
    }
    v.env = env;
    v.ramp = ramp;
    v.hold -= frames;
    // The smaller factor is the faster decay, so a note already dying quicker than the release
    // keeps its own. Hold is counted in whole chunks, so the release starts with the chunk after
    // it runs out.
    if (v.hold <= 0 && v.table) v.decay = std::min(v.decay, release);
    if (env < 1e-3f) {  // 60 dB down: lost under the mix
      // Both pointers null is what marks a voice as free for FreeVoice.
      v.table = nullptr;
      v.hit = nullptr;
    }
  }
}

void Music::Render(float* left, float* right, int frames) {
  while (frames > 0) {
    if (untilStep_ == 0) {
      Step();
      untilStep_ = stepSamples_;
    }
    // Never past the next step, so the countdown lands exactly on 0. With 800 frames wanted and
    // 300 left in the step, at most 300 are rendered before Step runs again.
    int n = std::min({frames, untilStep_, static_cast<int>(scratchLeft_.size())});
    std::fill_n(scratchLeft_.begin(), n, 0.f);
    std::fill_n(scratchRight_.begin(), n, 0.f);
    // Rendered even at zero gain, so the loop keeps its time while faded out.
    RenderVoices(scratchLeft_.data(), scratchRight_.data(), n, false);
    if (loopGain_ == loopGainTarget_) {
      for (int i = 0; i < n; ++i) {
        left[i] += scratchLeft_[static_cast<std::size_t>(i)] * loopGain_;
        right[i] += scratchRight_[static_cast<std::size_t>(i)] * loopGain_;
      }
    } else {
      for (int i = 0; i < n; ++i) {
        loopGain_ += (loopGainTarget_ - loopGain_) * kLoopGlide;
        left[i] += scratchLeft_[static_cast<std::size_t>(i)] * loopGain_;
        right[i] += scratchRight_[static_cast<std::size_t>(i)] * loopGain_;
      }
      // The glide only creeps closer to its target; snapping the last bit lets the equality test
      // above choose the plain path again.
      if (std::fabs(loopGainTarget_ - loopGain_) < 1e-5f) loopGain_ = loopGainTarget_;
    }
    // Bypasses the loop's gain, so a sting's notes keep their level while the loop is faded.
    RenderVoices(left, right, n, true);
    left += n;
    right += n;
    frames -= n;
    untilStep_ -= n;
  }
}

}  // namespace audio
