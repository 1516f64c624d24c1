#pragma once
// The level format: a road through points, the traffic and bot settings, the player's rider,
// the finish and the death zones. A level parses into a template whose spawn builds the root.
#include "content/library.h"
#include "content/object_tree.h"
#include "physics/collider.h"
#include "spline/spline.h"

namespace game {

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
