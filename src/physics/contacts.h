#pragma once
// Contact pieces shared by the character controller and the rigid bodies: the static pieces of
// shape near a mover (triangles of meshes, boxes, capsules), the closest feature of a piece to a
// segment (the core of a capsule, or a point), and a conservative-advancement sweep.
#include <vector>

#include "physics/shape.h"

namespace physics {

struct Primitive {
  enum class Kind : std::uint8_t { Triangle, Box, Capsule };
  Kind kind = Kind::Box;
  Collider* collider = nullptr;
  WorldTriangle tri;
  geom::Obb box;
  geom::Capsule capsule;
  geom::Box3 bounds;
};

// Adds the pieces of the collider's shape that meet `region` (world space): mesh triangles
// whose bounds meet it, or with `exactTriangles` only those that meet it themselves.
void AddPrimitives(Collider& c, const WorldShape& s, const geom::Box3& region,
                   std::vector<Primitive>& out, bool exactTriangles = false);
// Whether the piece can meet `box`: its bounds do and, for a triangle, the triangle does.
inline bool MayMeet(const Primitive& p, const geom::Box3& box) {
  if (!geom::Overlaps(p.bounds, box)) return false;
  return p.kind != Primitive::Kind::Triangle ||
         geom::BoxTriangle(box, p.tri.v[0], p.tri.v[1], p.tri.v[2], 1e-2f, false);
}

struct ClosestFeature {
  float separation = 0;    // from the segment to the surface; negative when they overlap
  Vec3 normal{0, 1, 0};    // unit, from the surface toward the segment (seams smoothed)
  Vec3 gradient{0, 1, 0};  // unit, the true direction in which the separation grows
  Vec3 point{0};           // on the surface
};
ClosestFeature Closest(Vec3 a, Vec3 b, const Primitive& p);

struct SweepHit {
  float t = 0;  // fraction of the motion
  Vec3 normal{0};
  Vec3 point{0};
};
// Moves the capsule (segment a-b, radius) along `motion` and finds the first fraction at which
// its surface comes within `gap` of the piece (within `gap` + kSweepTolerance) while moving
// toward it. A piece that it is already within `gap` of but moves along or away from is no hit:
// the separation of convex pieces under a straight motion cannot fall again.
inline constexpr float kSweepTolerance = 1e-4f;
bool Sweep(Vec3 a, Vec3 b, float radius, Vec3 motion, const Primitive& p, float gap, SweepHit* hit);
// The same, given Closest(a, b, p) already (a mover that sweeps again from where it stands
// reuses it).
bool SweepFrom(Vec3 a, Vec3 b, float radius, Vec3 motion, const Primitive& p, float gap,
               const ClosestFeature& atStart, SweepHit* hit);

}  // namespace physics
