/*
 * Turns changes between frames into one-shots and the current state into loop settings. Observe
 * compares the race's counters and two flags with those kept from its last call, then stores the
 * new ones. Events between two calls merge: two attaches give one sound.
 */
#include "audio/sound_director.h"

#include "engine/game_object.h"
#include "engine/scene.h"
#include "game/hook/hook.h"
#include "game/race/game_manager.h"
#include "game/race/screens.h"
#include "game/riders/player_controller.h"

namespace audio {

void SoundDirector::Observe(engine::Scene& scene) {
  // Found without the singleton accessors: those may create what they do not find.
  auto* gm = scene.FindObjectOfType<game::GameManager>();
  auto* ui = scene.FindObjectOfType<game::UIManager>();
  if (&scene != scene_) {
    scene_ = &scene;
    attaches_ = releases_ = carHits_ = kicks_ = deaths_ = 0;
    hookFlying_ = gameOver_ = false;
    // Needed here because a new scene without a GameManager returns just below, leaving the old
    // loops running.
    mixer_.StopLoops();
  }
  if (!gm) return;
  const game::RaceStats& s = gm->stats;
  if (s.attaches.player > attaches_) mixer_.Play(Sfx::HookShot);
  if (s.releases.player > releases_) mixer_.Play(Sfx::Release, 0.8f);
  if (s.carHits.player > carHits_) mixer_.Play(Sfx::CarBump);
  if (s.botKicks > kicks_) mixer_.Play(Sfx::Kick);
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
  // A hook released in mid-flight also ends the flight, but is no longer attached and stays
  // silent.
  if (hookFlying_ && !flying && hook && hook->isAttached) mixer_.Play(Sfx::LineTaut, 0.8f);
  hookFlying_ = flying;

  bool over = ui && ui->gameOverPanel && ui->gameOverPanel->activeSelf();
  if (over && !gameOver_) {
    // The win is read from the panel's text, so rewording it there would bring the losing jingle.
    bool win = ui->annotation && ui->annotation->text == "YOU WIN!!!";
    bool finished = player && player->alive;
    if (finished) mixer_.Play(Sfx::Finish, 0.7f);
    mixer_.Play(win ? Sfx::WinJingle : Sfx::LoseJingle, 0.9f);
  }
  // Remembering the panel's state makes the jingle play once per appearance.
  gameOver_ = over;
  if (over || !player || !player->gameRunning) {
    mixer_.StopLoops();
    return;
  }
  mixer_.SetTow(player->state == game::PlayerBase::State::Attached, player->speed);
  mixer_.SetWind(player->speed);
}

}  // namespace audio
