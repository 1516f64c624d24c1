#pragma once
// A race's soundtrack rendered alongside the game, 800 stereo samples (1/60 s at 48 kHz) per
// game frame: what `sim --audio` writes and what the front ends feed to the sound device.
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/mixer.h"
#include "audio/sound_bank.h"
#include "audio/sound_director.h"

namespace engine {
class Scene;
}

namespace audio {

constexpr int kSamplesPerFrame = kSampleRate / 60;

class Soundtrack {
 public:
  Soundtrack();
  // After a game frame: reads the scene and renders that frame's samples (appended to `out`).
  void AfterFrame(engine::Scene& scene, std::vector<std::int16_t>& out);
  Mixer& mixer() { return *mixer_; }
  // Sound off: every frame renders silence and nothing is played.
  void SetEnabled(bool on) { enabled_ = on; }

 private:
  std::unique_ptr<SoundBank> bank_;
  std::unique_ptr<Mixer> mixer_;
  std::unique_ptr<SoundDirector> director_;
  bool enabled_ = true;
  std::vector<std::int16_t> scratch_;
};

}  // namespace audio
