#pragma once
// A small mixer: the player's one-shot voices from the sound bank, a few voices of their own
// for the rivals, the tow hum and the wind, and the music under them all, ducked while an effect
// sounds. A master gain and a peak limiter keep the output under -1 dBFS. Deterministic: the
// same calls give the same samples; nothing is allocated after construction.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "audio/music.h"
#include "audio/sound_bank.h"

namespace audio {

class Mixer {
 public:
  explicit Mixer(const SoundBank& bank);

  // Starts one of the player's one-shots; pan -1 (left) .. 1 (right). The oldest of the
  // player's voices makes room when all are busy.
  void Play(Sfx sfx, float gain = 1.f, float pan = 0.f);
  // A rival's one-shot, on a few voices of their own (the oldest makes room), quieter while the
  // player's own sounds play: a crowd never takes the player's voices or buries them.
  void PlayRival(Sfx sfx, float gain, float pan);
  static constexpr int kRivalVoices = 4;
  // The tow hum sounds while towed; its pitch follows the speed (units per second).
  void SetTow(bool towed, float speed);
  // Wind noise rising with speed (units per second) from a faint floor; 0 is silence.
  void SetWind(float speed);
  // Fades the continuous sounds out (the race is over).
  void StopLoops();
  Music& music() { return music_; }
  // Off, the music bus is silent and its sequencer waits.
  void SetMusicOn(bool on) { musicOn_ = on; }
  float masterGain = 1.f;

  // Where Render also writes each bus alone (after the master gain, before the limiter), the
  // same number of frames as the mix; null skips that stem.
  struct Stems {
    std::int16_t* music = nullptr;
    std::int16_t* effects = nullptr;
  };
  // Writes `frames` stereo frames (interleaved left, right) of 16-bit samples.
  void Render(std::int16_t* out, int frames) { Render(out, frames, Stems{}); }
  void Render(std::int16_t* out, int frames, const Stems& stems);

 private:
  static constexpr int kBlock = 800;
  struct Voice {
    const std::vector<float>* clip = nullptr;
    std::size_t pos = 0;
    float left = 0, right = 0;
    std::uint64_t started = 0;
  };
  void RenderBlock(std::int16_t* out, int frames, const Stems& stems, int offset);
  static void Start(std::span<Voice> pool, std::uint64_t counter, const std::vector<float>& clip,
                    float gain, float pan);
  static void Mix(std::span<Voice> pool, float* left, float* right, int frames);

  const SoundBank& bank_;
  Music music_;
  bool musicOn_ = true;
  std::array<Voice, 16> voices_{};
  std::array<Voice, kRivalVoices> rivals_{};
  std::uint64_t voiceCounter_ = 0;
  std::vector<float> humTable_;
  // Loops: targets set per game frame, smoothed per sample so changes never click.
  float towGainTarget_ = 0, towGain_ = 0, towFreqTarget_ = 140, towFreq_ = 140;
  std::uint32_t towPhase_ = 0;
  float windGainTarget_ = 0, windGain_ = 0, windCutTarget_ = 0.15f, windCut_ = 0.15f;
  // A few seconds of band-limited noise made at start-up, looped; one low pass on top darkens
  // it at low speed.
  std::vector<float> windTable_;
  std::size_t windPos_ = 0;
  float windLow_ = 0;
  float effectEnvelope_ = 0, playerEnvelope_ = 0, rivalEnvelope_ = 0, limiterEnvelope_ = 0;
  std::array<float, kBlock> playerLeft_{}, playerRight_{}, rivalLeft_{}, rivalRight_{};
  std::array<float, kBlock> musicLeft_{}, musicRight_{};
};

}  // namespace audio
