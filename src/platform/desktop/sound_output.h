#pragma once
// The race's sound on the desktop: one game frame of the soundtrack is queued on an SDL audio
// device after every fixed step. With the "Sound" setting off no device is open at all; a
// paused game drops what was queued and keeps the music going softly. Where there is no sound
// device the game plays silent, saying so in one line.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/soundtrack.h"

namespace engine {
class Preferences;
class Scene;
}  // namespace engine

namespace desktop {

class SoundOutput {
 public:
  explicit SoundOutput(const engine::Preferences* preferences) : preferences_(preferences) {}
  ~SoundOutput();
  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;

  // After a fixed step: hears the scene and queues its 1/60 s of sound.
  void AfterStep(engine::Scene& scene);
  void SetPaused(bool paused);
  // Paused (no fixed steps): keeps a few frames of the soft music queued.
  void WhilePaused();
  bool deviceOpen() const { return device_ != 0; }

 private:
  void Open();
  void Close();
  void Silent(const std::string& why);
  const engine::Preferences* preferences_;
  std::unique_ptr<audio::Soundtrack> soundtrack_ = std::make_unique<audio::Soundtrack>();
  std::vector<std::int16_t> samples_;
  std::uint32_t device_ = 0;
  bool paused_ = false;
  bool failed_ = false;  // no audio here: do not try again every frame
};

}  // namespace desktop
