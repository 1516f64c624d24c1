#pragma once
// The music, made in code like the effects: a loop for the menu and one for the race in the
// level's key and tempo, and a short sting for a win or a loss. A step sequencer starts notes on
// wavetable and drum voices; after construction nothing is allocated, so the same calls give the
// same samples.
#include <array>
#include <cstdint>
#include <vector>

namespace audio {

struct MusicStyle {
  int key = 9;  // the tonic in semitones above C (9 is A)
  bool minor = true;
  float tempo = 116;  // quarter notes a minute
  bool operator==(const MusicStyle&) const = default;
};

enum class MusicLoop { None, Menu, Race };

class Music {
 public:
  static constexpr int kTableSize = 2048;

  Music();
  // A new style starts the loop again from its first bar.
  void SetStyle(const MusicStyle& style);
  // Another loop starts from its first bar; the same one carries on.
  void SetLoop(MusicLoop loop);
  MusicLoop loop() const { return loop_; }
  // The loop falls silent, the sting plays, then the loop comes back from its first bar.
  void Sting(bool win);
  // The loop a good deal quieter (paused, the race over) or at its full level; stings stay full.
  void SetSoft(bool soft) { loopGainTarget_ = soft ? kSoftGain : 1.f; }
  static constexpr float kSoftGain = 0.3f;

  // Adds `frames` of stereo music to `left` and `right`.
  void Render(float* left, float* right, int frames);

 private:
  struct Voice {
    const float* table = nullptr;             // a wavetable note, or
    const std::vector<float>* hit = nullptr;  // a drum hit
    std::uint32_t phase = 0, step = 0;        // table position, 32-bit fraction of a cycle
    std::size_t pos = 0;                      // in the drum hit
    float env = 0, decay = 1;                 // gain, multiplied by `decay` every sample
    float ramp = 1, rampStep = 0;             // the attack, rising to 1
    int hold = 0;                             // samples before the release
    float left = 0, right = 0;
    bool sting = false;  // on the sting's bus, not the loop's
    std::uint32_t started = 0;
  };
  enum class Instrument { Bass, Pad, Pluck, Bell };
  enum class Drum { Kick, Snare, Hat };

  void Step();
  void LoopStep(int step);
  void StingStep(int step);
  void Note(Instrument instrument, int midi, float gain, float seconds, float pan, bool sting);
  void Hit(Drum drum, float gain, float pan);
  Voice& FreeVoice();
  void RenderVoices(float* left, float* right, int frames, bool sting);
  int ChordNote(int bar, int index) const;  // MIDI offset from the tonic of the bar's chord

  std::array<std::vector<float>, 4> tables_;  // kTableSize + 1 samples each (the last wraps)
  std::array<std::vector<float>, 3> drums_;
  std::array<Voice, 24> voices_{};
  std::uint32_t voiceCounter_ = 0;
  MusicStyle style_;
  MusicLoop loop_ = MusicLoop::None;
  int stepSamples_ = 0, untilStep_ = 0, step_ = 0;
  int stingSteps_ = 0, stingStep_ = 0;
  bool stingWin_ = false;
  float loopGain_ = 1, loopGainTarget_ = 1;
  std::array<float, 512> scratchLeft_{}, scratchRight_{};
};

}  // namespace audio
