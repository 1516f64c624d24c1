/*
 * Turns differences between the scene now and what the previous call stored into one-shot sounds,
 * and sets the continuous sounds and the music from the current state. Observe first clears its
 * memory if the scene has changed, then compares counters and flags with their stored values and
 * stores the new ones. It calls HearRivals before playing the player's kick, because that pass
 * finds the kick's pan.
 */
#include "audio/sound_director.h"

#include <algorithm>
#include <cmath>

#include "engine/camera.h"
#include "engine/game_object.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "game/bots/ai.h"
#include "game/bots/bot_manager.h"
#include "game/hook/hook.h"
#include "game/race/game_manager.h"
#include "game/race/level_music.h"
#include "game/race/screens.h"
#include "game/riders/player_controller.h"

namespace audio {

// A rival is matched with its last state by its index in the bot list; bots past the 128 slots of
// rivals_ stay unheard.
void SoundDirector::HearRivals(engine::Scene& scene, game::GameManager& gm, bool kicked) {
  if (!bots_) bots_ = scene.FindObjectOfType<game::BotManager>();
  if (!bots_) return;
  engine::Camera* cam = gm.cam.get();
  if (!cam) cam = scene.FindObjectOfType<engine::Camera>();
  if (!cam) return;
  engine::Vec3 ear = cam->transform().position(), right = cam->transform().right();
  const auto& bots = bots_->bots;
  std::size_t count = std::min(bots.size(), rivals_.size());
  for (std::size_t i = 0; i < count; ++i) {
    game::AI* ai = bots[i].get();
    Rival& was = rivals_[i];
    if (!ai) {
      // A rider that appears in this slot later is then only recorded at first, not compared with
      // old state.
      was.seen = false;
      continue;
    }
    Rival now{true, ai->state == game::PlayerBase::State::Attached, ai->alive, ai->speed};
    if (was.seen) {
      engine::Vec3 to = ai->transform().position() - ear;
      float distance = glm::length(to);
      // The floor of 1 avoids dividing by zero and pulls very close rivals toward the centre: 0.5
      // to the right pans 0.5, not 1.
      float pan = std::clamp(glm::dot(to, right) / std::max(distance, 1.f), -1.f, 1.f);
      // Knocked out by the player's kick: the player's own kick sounds from its side.
      if (was.alive && !now.alive && kicked) kickPan_ = pan;
      if (distance < kEarshot) {
        // Loudness falls with the square of nearness: at a distance of 35, near is 0.5 and the
        // gain 0.9 * 0.25 = 0.225.
        float near = 1 - distance / kEarshot, gain = 0.9f * near * near;
        if (now.attached && !was.attached) mixer_.PlayRival(Sfx::HookShot, gain, pan);
        // The alive test keeps a rider that detaches as it is knocked out from also sounding a
        // release.
        if (!now.attached && was.attached && now.alive) mixer_.PlayRival(Sfx::Release, gain, pan);
        // A car hit throws the rider back at once.
        if (now.speed < -19 && was.speed > -10) mixer_.PlayRival(Sfx::CarBump, gain, pan);
        if (was.alive && !now.alive && !kicked) mixer_.PlayRival(Sfx::Fall, gain, pan);
      }
    }
    // Stored even out of earshot, so something that happened far away is not heard later when the
    // rival comes near.
    was = now;
  }
}

void SoundDirector::Observe(engine::Scene& scene) {
  // Found without the singleton accessors: those may create what they do not find.
  auto* gm = scene.FindObjectOfType<game::GameManager>();
  auto* ui = scene.FindObjectOfType<game::UIManager>();
  if (&scene.runtime() != runtime_ || scene.serial() != scene_) {
    runtime_ = &scene.runtime();
    scene_ = scene.serial();
    attaches_ = releases_ = carHits_ = kicks_ = deaths_ = 0;
    hookFlying_ = gameOver_ = false;
    levelMusic_.reset();
    bots_.reset();
    rivals_ = {};
    mixer_.StopLoops();
  }
  if (!levelMusic_)
    if ((levelMusic_ = scene.FindObjectOfType<game::LevelMusic>()))
      mixer_.music().SetStyle({levelMusic_->key, levelMusic_->minor, levelMusic_->tempo});
  if (!gm) {
    mixer_.music().SetLoop(MusicLoop::None);
    return;
  }
  const game::RaceStats& s = gm->stats;
  bool kicked = s.botKicks > kicks_;
  kickPan_ = 0;
  HearRivals(scene, *gm, kicked);
  if (s.attaches.player > attaches_) mixer_.Play(Sfx::HookShot);
  if (s.releases.player > releases_) mixer_.Play(Sfx::Release, 0.8f);
  if (s.carHits.player > carHits_) mixer_.Play(Sfx::CarBump);
  if (kicked) mixer_.Play(Sfx::Kick, 1, 0.6f * kickPan_);
  if (s.deaths.player > deaths_) mixer_.Play(Sfx::Fall);
  attaches_ = s.attaches.player;
  releases_ = s.releases.player;
  carHits_ = s.carHits.player;
  kicks_ = s.botKicks;
  deaths_ = s.deaths.player;

  game::PlayerController* player = gm->player.get();
  game::Hook* hook = player ? player->hook.get() : nullptr;
  // The line goes taut when the hook's spring has settled on its target.
  bool flying = hook && hook->isAttached && hook->animationRunning;
  // A hook that lets go while still flying makes no such sound.
  if (hookFlying_ && !flying && hook && hook->isAttached) mixer_.Play(Sfx::LineTaut, 0.8f);
  hookFlying_ = flying;

  Music& music = mixer_.music();
  bool over = ui && ui->gameOverPanel && ui->gameOverPanel->activeSelf();
  if (over && !gameOver_) {
    // The win is read from the text on screen, so rewording it there but not here would play the
    // losing sting.
    bool win = ui->annotation && ui->annotation->text == "YOU WIN!!!";
    bool finished = player && player->alive;
    if (finished) mixer_.Play(Sfx::Finish, 0.7f);
    music.Sting(win);
  }
  gameOver_ = over;
  bool racing = player && player->gameRunning;
  if (!over) music.SetLoop(racing ? MusicLoop::Race : MusicLoop::Menu);
  music.SetSoft(over || paused_);
  if (over || !racing) {
    mixer_.StopLoops();
    return;
  }
  mixer_.SetTow(player->state == game::PlayerBase::State::Attached, player->speed);
  mixer_.SetWind(std::fabs(player->speed));  // thrown back, the wind still blows
}

}  // namespace audio
