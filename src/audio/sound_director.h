#pragma once
// Turns what the race does into sound: reads the scene after every game frame (the player's
// hooks, bumps, kicks, falls, speed and the race end, the rivals near the camera, the level's
// music) and drives the mixer's voices and music. It only reads game state; no game code knows
// about audio.
#include <array>
#include <cstdint>

#include "audio/mixer.h"
#include "engine/ref.h"

namespace engine {
class Scene;
}
namespace game {
class BotManager;
class GameManager;
class LevelMusic;
}  // namespace game

namespace audio {

class SoundDirector {
 public:
  explicit SoundDirector(Mixer& mixer) : mixer_(mixer) {}
  void Observe(engine::Scene& scene);
  // Paused, the music is softened.
  void SetPaused(bool paused) { paused_ = paused; }
  // Rivals further than this from the camera are not heard.
  static constexpr float kEarshot = 70;

 private:
  // What was seen of a rival last frame, to tell its events.
  struct Rival {
    bool seen = false, attached = false, alive = true;
    float speed = 0;
  };
  void HearRivals(engine::Scene& scene, game::GameManager& gm, bool kicked);

  Mixer& mixer_;
  // The scene heard last (its runtime and serial): a reload starts the counts again.
  const void* runtime_ = nullptr;
  std::uint64_t scene_ = 0;
  int attaches_ = 0, releases_ = 0, carHits_ = 0, kicks_ = 0, deaths_ = 0;
  bool hookFlying_ = false, gameOver_ = false, paused_ = false;
  engine::Ref<game::LevelMusic> levelMusic_;
  engine::Ref<game::BotManager> bots_;
  std::array<Rival, 128> rivals_{};
  float kickPan_ = 0;  // where the rival the player kicked this frame was
};

}  // namespace audio
