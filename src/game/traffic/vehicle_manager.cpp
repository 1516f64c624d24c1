/*
 * Fills the road with cars at random gaps, each with a random lane and model, and gives spawners a
 * random body. Init measures the lanes before GenerateLevel places cars by them, and the game
 * manager must already hold the road and its length, or no car is spawned.
 */
#include "game/traffic/vehicle_manager.h"

#include "engine/game_object.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "game/race/game_manager.h"
#include "game/traffic/car.h"
#include "physics/collider.h"

namespace game {

void VehicleManager::ApplyRoadTexture() {
  // Three lanes take textures[2]; a count without a picture leaves the material unchanged.
  int i = laneCount - 1;
  if (roadMaterial && i >= 0 && i < static_cast<int>(textures.size()))
    roadMaterial->SetTexture("_BaseMap", textures[i]);
}

void VehicleManager::Init() {
  ApplyRoadTexture();
  // A lane count below one would divide by zero; the level data never gives one.
  laneWidth = laneCount > 0 ? (roadWidth - 2 * roadEdgeWidth) / static_cast<float>(laneCount) : 0.f;
  // Centre of the first lane, measured from the road's middle: with width 20, edge 0.4 and three
  // lanes 6.4 wide, -10 + 0.4 + 3.2 = -6.4, so the centres are -6.4, 0 and 6.4.
  startLanePos = roadEdgeWidth - roadWidth / 2 + laneWidth / 2;
  GenerateLevel();
}

void VehicleManager::GenerateLevel() {
  // Zero spacing switches traffic off; a negative one would never reach the road's end.
  if (minMaxSpawnCarDistance.x <= 0 || minMaxSpawnCarDistance.y <= 0) return;
  GameManager& gm = GameManager::Instance();
  spline::RoadSpline* road = gm.spline.get();
  float length = gm.splineWidth;
  if (!road || length <= 0 || carTemplates.empty() || laneCount < 1) return;
  // Gaps become fractions of the road: 40 to 70 units on a length of 1000 give 0.04 to 0.07.
  range = {minMaxSpawnCarDistance.x / length, minMaxSpawnCarDistance.y / length};
  for (float p = 0; p < 1.f;) {
    int lane = random().Range(0, laneCount);
    int model = random().Range(0, static_cast<int>(carTemplates.size()));
    if (const engine::TemplateRef& t = carTemplates[model]) {
      engine::GameObject& copy = scene().Spawn(*t);
      if (Car* car = copy.GetComponent<Car>()) {
        car->Init(road, p, LaneCentre(lane));
        car->runOut = runOut;
      }
    }
    // Moves on even when the template was empty, which just leaves a longer gap.
    p += random().Range(range.x, range.y);
  }
}

void CarSpawner::Start() {
  if (CarMeshes.empty()) return;
  random_ = random().Range(0, static_cast<int>(CarMeshes.size()));
  // An empty slot leaves the spawner without a body.
  if (!CarMeshes[random_]) return;
  engine::GameObject& copy =
      scene().Spawn(*CarMeshes[random_], transform().position(), engine::Identity());
  copy.transform().SetParent(&transform(), true);
  copy.transform().SetLocalScale(transform().localScale());
  auto& box = copy.AddComponent<physics::BoxCollider>();
  box.SetSize({2, 3, 6});
  box.SetCenter({0, 0, 0});
}

}  // namespace game
