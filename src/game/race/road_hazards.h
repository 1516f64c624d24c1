#pragma once
// Where a level's road holds its dangers, as stretches of percent along the road: the gaps and
// the extra death zones. The level loader puts it on the level root for what teaches them (the
// first races' hints); the race itself never reads it.
#include <vector>

#include "engine/component.h"
#include "engine/math.h"

namespace game {

class RoadHazards : public engine::Component {
 public:
  std::vector<engine::Vec2> gaps;        // from, to (percent)
  std::vector<engine::Vec2> deathZones;  // the stretch each extra zone's box spans (percent)
};

}  // namespace game
