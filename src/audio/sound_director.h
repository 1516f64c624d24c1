#pragma once
// Turns what the race does into sound: reads the scene after every game frame (the player's
// hooks, bumps, kicks, falls, speed and the race end) and starts the mixer's voices. It only
// reads game state; no game code knows about audio.
#include "audio/mixer.h"

namespace engine {
class Scene;
}

namespace audio {

class SoundDirector {
 public:
  explicit SoundDirector(Mixer& mixer) : mixer_(mixer) {}
  void Observe(engine::Scene& scene);

 private:
  Mixer& mixer_;
  const void* scene_ = nullptr;  // a reload starts the counts again
  int attaches_ = 0, releases_ = 0, carHits_ = 0, kicks_ = 0, deaths_ = 0;
  bool hookFlying_ = false, gameOver_ = false;
};

}  // namespace audio
