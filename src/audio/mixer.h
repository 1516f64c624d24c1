#pragma once
// A small mixer: one-shot voices from the sound bank, the tow hum and the wind, a master gain
// and a peak limiter so the output never clips. Deterministic: the same calls give the same
// samples.
#include <array>
#include <cstdint>

#include "audio/sound_bank.h"

namespace audio {

class Mixer {
 public:
  explicit Mixer(const SoundBank& bank) : bank_(bank) {}

  // Starts a one-shot; pan -1 (left) .. 1 (right). The oldest voice makes room when all are busy.
  void Play(Sfx sfx, float gain = 1.f, float pan = 0.f);
  // The tow hum sounds while towed; its pitch follows the speed (units per second).
  void SetTow(bool towed, float speed);
  // Wind noise rising with speed; 0 is silence.
  void SetWind(float speed);
  // Fades the continuous sounds out (the race is over).
  void StopLoops();
  float masterGain = 0.8f;

  // Appends `frames` stereo frames (interleaved left, right) of 16-bit samples.
  void Render(std::int16_t* out, int frames);

 private:
  struct Voice {
    const std::vector<float>* clip = nullptr;
    std::size_t pos = 0;
    float left = 0, right = 0;
    std::uint64_t started = 0;
  };
  const SoundBank& bank_;
  std::array<Voice, 16> voices_{};
  std::uint64_t voiceCounter_ = 0;
  // Loops: targets set per game frame, smoothed per sample so changes never click.
  float towGainTarget_ = 0, towGain_ = 0, towFreqTarget_ = 80, towFreq_ = 80, towPhase_ = 0;
  float windGainTarget_ = 0, windGain_ = 0, windCutTarget_ = 0.02f, windCut_ = 0.02f;
  float windLow_ = 0, windLow2_ = 0;
  std::uint32_t noise_ = 0x2545F491u;
  float limiterEnvelope_ = 0;
};

}  // namespace audio
