/*
 * Runs a race from level choice to result. Init settles the level number, spawns or finds the
 * road, and takes the object carrying the road spline as the root where the player, vehicle and
 * bot managers are looked up. StartGame and GameOver then announce the two ends of the race
 * through events, and a win moves the stored level on for the next load.
 */
#include "game/race/game_manager.h"

#include "engine/runtime.h"
#include "game/bots/bot_manager.h"
#include "game/race/name_list.h"
#include "game/riders/player_controller.h"
#include "game/traffic/vehicle_manager.h"

namespace game {

void GameManager::Init() {
  if (init) return;
  runtime().time().targetFrameRate = 60;

  if (spawnLevel) {
    level = StoredLevel();
    int count = static_cast<int>(levels.size());
    // The level number is the index while the list lasts: with five levels, level 3 takes
    // levels[3] and level 7 a random one. The check on the next line also covers an empty list,
    // which has no entry to take.
    int index = level < count ? level : random().Range(0, count);
    engine::TemplateRef chosen = index < count ? levels[index] : nullptr;
    if (forceLevel) chosen = forceLevel;
    if (chosen) {
      engine::GameObject& root = scene().Spawn(*chosen);
      spline = engine::Ref<spline::RoadSpline>(root.GetComponent<spline::RoadSpline>());
    }
  } else {
    spline = engine::Ref<spline::RoadSpline>(scene().FindObjectOfType<spline::RoadSpline>());
  }

  cam = engine::Ref<engine::Camera>(scene().mainCamera());
  if (engine::GameObject* root = levelRoot())
    player = engine::Ref<PlayerController>(root->GetComponentInChildren<PlayerController>());
  // From 0 to 1 is the whole spline; without a road the length is 0.
  splineWidth = spline ? static_cast<float>(spline->Length(0.0, 1.0)) : 0.f;
  // Set before the vehicle manager starts, so a call back into Init from there returns at once.
  init = true;

  if (engine::GameObject* root = levelRoot()) {
    vehicleManager = engine::Ref<VehicleManager>(root->GetComponent<VehicleManager>());
    if (vehicleManager) vehicleManager->Init();
  }
}

int GameManager::StoredLevel() {
  std::optional<int> stored;
  if (services().preferences) stored = services().preferences->GetInt("Level");
  // A number outside the levels a player can reach is a damaged save: read it as no progress,
  // so that the next win writes 1 over it.
  if (!stored || *stored < 0 || *stored > kMaxLevel) return 0;
  return *stored;
}

void GameManager::StartGame() {
  onGameStart.Invoke();
  if (engine::GameObject* root = levelRoot())
    botManager = engine::Ref<BotManager>(root->GetComponent<BotManager>());
  // The bots need the road width, which is why the vehicle manager is set up earlier, in Init;
  // without one they get 0.
  if (botManager) botManager->Init(vehicleManager ? vehicleManager->roadWidth : 0.f);
  if (services().analytics) services().analytics->GameStarted(std::to_string(level));
}

void GameManager::GameOver(bool win) {
  if (win) {
    // The new number is stored at once, before the listeners hear of the win. A loss leaves both
    // the level and the store alone, so the same number is played again.
    if (level < kMaxLevel) level = level + 1;
    if (services().preferences) services().preferences->SetInt("Level", level);
  }
  if (services().analytics) services().analytics->GameFinished(win, 0);
  onGameOver.Invoke(win);
}

void GameManager::LoadLevel() {
  runtime().RequestReload();
}

std::string GameManager::GetRandomName() {
  const auto& names = NameList();
  if (names.empty()) return {};
  return names[random().Range(0, static_cast<int>(names.size()))];
}

engine::TextureRef GameManager::GetRandomFlag() {
  if (flagSprites.empty()) return nullptr;
  return flagSprites[random().Range(0, static_cast<int>(flagSprites.size()))];
}

}  // namespace game
