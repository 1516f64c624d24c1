#pragma once
// The race manager: chooses and loads the level, starts and ends the race, stores the level
// number, hands out bot names and flags.
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/component.h"
#include "engine/events.h"
#include "engine/renderer.h"
#include "engine/singleton.h"
#include "engine/template.h"
#include "spline/road_spline.h"

namespace game {

class PlayerController;
class VehicleManager;
class BotManager;

// What happened in the race, counted where it happens (the simulator reports it).
struct RaceStats {
  struct Split {
    int player = 0;
    int bots = 0;
  };
  Split attaches, releases, carHits, deaths;
  int botKicks = 0;
};

class GameManager : public engine::Component, public engine::Singleton<GameManager> {
 public:
  static constexpr const char* kSingletonName = "GameManager";
  static constexpr bool kSingletonHasInit = true;
  // The highest level number kept; a stored number past it (or below 0) reads as no progress.
  static constexpr int kMaxLevel = 1'000'000;

  // Settings.
  float cameraSmoothness = 0.125f;
  std::vector<engine::TemplateRef> levels;
  engine::TemplateRef forceLevel;
  bool spawnLevel = true;
  std::vector<engine::TextureRef> flagSprites;
  float carScale = 1.25f;

  // Run time.
  engine::Ref<spline::RoadSpline> spline;
  engine::Ref<PlayerController> player;
  float splineWidth = 0;  // the road's LENGTH in world units
  engine::Ref<engine::Camera> cam;
  int level = 0;
  engine::GameEvent onGameStart;
  engine::BoolEvent onGameOver;
  engine::Ref<VehicleManager> vehicleManager;
  engine::Ref<BotManager> botManager;
  bool init = false;
  RaceStats stats;

  void StartGame();
  void GameOver(bool win);
  void LoadLevel();
  // An empty name list gives an empty text, no flags no picture.
  std::string GetRandomName();
  engine::TextureRef GetRandomFlag();
  static float Remap(float value, float from1, float to1, float from2, float to2) {
    return from2 + (value - from1) / (to1 - from1) * (to2 - from2);
  }

  // The level root: the object carrying the road spline.
  engine::GameObject* levelRoot() const { return spline ? &spline->gameObject() : nullptr; }

 private:
  friend class engine::Singleton<GameManager>;
  void SingletonInit() { Init(); }
  void Init();
  int StoredLevel();
};

}  // namespace game
