#pragma once
// The level's death zones as the picture shows them: where a knock-out box lies over the road,
// a dark pit with a yellow-and-black rim on the surface, so that a player sees at a glance
// where not to ride. Built once per level into the road's scenery mesh.
#include <vector>

#include "render/mesh.h"

namespace engine {
class GameObject;
}

namespace render {

// A knock-out box in world space: its centre, its unit axes (right, up, forward) and half its
// size along each.
struct DeathZoneBox {
  Vec3 centre{0};
  Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Vec3 half{0};
};

// The boxes of the trigger volumes tagged "Death" among `root`'s children (the level's zones).
void FindDeathZones(const engine::GameObject& root, std::vector<DeathZoneBox>& out);

// The part of `zone` that covers the road surface between two cross sections (left l0 to
// right r0, then l1 to r1), a little above it. Adds nothing where the box misses the surface
// (the zone under the whole road, one beside it).
void AddDeathZoneOver(const DeathZoneBox& zone, Vec3 l0, Vec3 r0, Vec3 l1, Vec3 r1, MeshData& out);

}  // namespace render
