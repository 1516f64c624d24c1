#pragma once
// The level format: a road through points, the traffic and bot settings, the player's rider,
// the finish and the death zones. A level parses into a template whose spawn builds the root.
#include "content/library.h"
#include "content/object_tree.h"
#include "physics/collider.h"
#include "spline/spline.h"

namespace game {

// Bounds of the level format, far beyond any real level; each guards against a typo that would
// make a race that never ends or takes minutes to load.
struct LevelLimits {
  static constexpr float kMaxCoordinate = 100000;  // any road point coordinate, in size
  static constexpr int kMaxRoadPoints = 10000;
  static constexpr float kMaxRoadLength = 50000;  // 50 km
  static constexpr float kMinRoadWidth = 1, kMaxRoadWidth = 200;
  static constexpr float kMinCarSpacing = 5;   // minMaxSpawnCarDistance, unless [0, 0] (off)
  static constexpr float kMaxSpacing = 10000;  // car and bot spacing
  static constexpr int kMaxCars = 5000;        // road length over the smallest car spacing
  static constexpr int kMaxBots = 100;
  static constexpr float kMaxDistance = 10000;  // the player's distance, death zone offsets
  static constexpr float kMaxZoneSize = 100000;
  static constexpr int kMaxDeathZones = 1000, kMaxGaps = 1000;
};

engine::TemplateRef ParseLevel(const content::Json& doc, const std::string& name,
                               content::ParseScope& scope);

// The road surface: a flat strip `width` wide along the spline, extended straight by `runUp`
// before its start and `runOut` past its end, with holes where `gaps` (percent ranges) say.
struct RoadShape {
  float width = 20;
  float runUp = 30;
  float runOut = 80;
  std::vector<engine::Vec2> gaps;
};
std::shared_ptr<const physics::TriangleMesh> BuildRoadMesh(const spline::Spline& road,
                                                           const RoadShape& shape);

}  // namespace game
