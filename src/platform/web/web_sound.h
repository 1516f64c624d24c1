#pragma once
// The race's sound in the browser: one game frame of the soundtrack after every fixed step,
// handed to Web Audio in short buffers scheduled back to back. Browsers start audio only from
// a touch, so nothing is opened before the first one; with the "Sound" setting off no audio
// context exists at all; a hidden or paused page suspends it.
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/soundtrack.h"

namespace engine {
class Preferences;
class Scene;
}  // namespace engine

namespace web {

class WebSound {
 public:
  explicit WebSound(const engine::Preferences* preferences) : preferences_(preferences) {}
  ~WebSound();
  WebSound(const WebSound&) = delete;
  WebSound& operator=(const WebSound&) = delete;

  // From inside a touch or click handler: the browser lets audio start now.
  void Unlock();
  void AfterStep(engine::Scene& scene);
  void SetPaused(bool paused);

 private:
  bool SoundOn() const;
  const engine::Preferences* preferences_;
  std::unique_ptr<audio::Soundtrack> soundtrack_ = std::make_unique<audio::Soundtrack>();
  std::vector<std::int16_t> pending_;
  bool unlocked_ = false, open_ = false, paused_ = false;
};

}  // namespace web
