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
  // The same, also appending the frame's music and effects alone, one frame each.
  void AfterFrame(engine::Scene& scene, std::vector<std::int16_t>& out,
                  std::vector<std::int16_t>& music, std::vector<std::int16_t>& effects);
  // A frame while the game is paused (no game frame ran): the music carries on softly, the
  // continuous sounds fade and the effects ring out.
  void PausedFrame(std::vector<std::int16_t>& out);
  Mixer& mixer() { return *mixer_; }
  // Sound off: every frame renders silence and nothing is played.
  void SetEnabled(bool on) { enabled_ = on; }
  // Music off: the effects alone.
  void SetMusicOn(bool on) { mixer_->SetMusicOn(on); }
  void SetPaused(bool paused) { director_->SetPaused(paused); }

 private:
  void Render(std::vector<std::int16_t>& out, const Mixer::Stems& stems);
  std::unique_ptr<SoundBank> bank_;
  std::unique_ptr<Mixer> mixer_;
  std::unique_ptr<SoundDirector> director_;
  bool enabled_ = true;
  std::vector<std::int16_t> scratch_;
};

}  // namespace audio
