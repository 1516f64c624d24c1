#pragma once
// Geometric primitives of the physics layer, all in world space: rays, closest points, overlap
// tests and distances between a capsule core (a segment) and boxes, triangles and capsules.
// Touching counts as overlapping everywhere.
#include <algorithm>
#include <cstdint>

#include "engine/math.h"

namespace physics::geom {

using engine::Quat;
using engine::Vec3;
using Mat3 = glm::mat3;

struct Box3 {
  Vec3 min{0};
  Vec3 max{0};
};

// A capsule: every point within `radius` of the segment a-b; a sphere when a == b.
struct Capsule {
  Vec3 a{0};
  Vec3 b{0};
  float radius = 0;
};

// An oriented box: `axes` holds the box's unit axes as columns.
struct Obb {
  Vec3 center{0};
  Mat3 axes{1.f};
  Vec3 half{0};
};

// Triangle features of the closest point: the face, edge i (from vertex i to vertex i+1) or
// vertex i.
enum Feature : std::uint8_t { kFace = 0, kEdge0, kEdge1, kEdge2, kVertex0, kVertex1, kVertex2 };

struct RayHit {
  float t = 0;
  Vec3 normal{0};
};

// --- bounds
inline Box3 BoundsOf(const Capsule& c) {
  Vec3 r(c.radius);
  return {glm::min(c.a, c.b) - r, glm::max(c.a, c.b) + r};
}
Box3 BoundsOf(const Obb& o);
inline bool Overlaps(const Box3& a, const Box3& b) {
  return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y &&
         a.min.z <= b.max.z && a.max.z >= b.min.z;
}
inline bool Contains(const Box3& outer, const Box3& inner) {
  return outer.min.x <= inner.min.x && outer.min.y <= inner.min.y && outer.min.z <= inner.min.z &&
         outer.max.x >= inner.max.x && outer.max.y >= inner.max.y && outer.max.z >= inner.max.z;
}
inline Box3 Union(const Box3& a, const Box3& b) {
  return {glm::min(a.min, b.min), glm::max(a.max, b.max)};
}
inline Box3 Inflate(const Box3& a, float r) {
  return {a.min - Vec3(r), a.max + Vec3(r)};
}

// --- rays. `dir` is unit length; hits lie in [0, maxT]. A ray that starts inside a solid shape
// hits it at t = 0 with the normal -dir when `solid`, and passes out of it unseen otherwise.
bool RaySphere(Vec3 origin, Vec3 dir, float maxT, Vec3 center, float radius, bool solid,
               RayHit* hit);
bool RayCapsule(Vec3 origin, Vec3 dir, float maxT, const Capsule& c, bool solid, RayHit* hit);
bool RayObb(Vec3 origin, Vec3 dir, float maxT, const Obb& o, bool solid, RayHit* hit);
// Both faces; returns t only (the caller knows the face normal).
bool RayTriangle(Vec3 origin, Vec3 dir, float maxT, Vec3 v0, Vec3 v1, Vec3 v2, float* t);
// Slab test against a box; `invDir` is 1/dir per axis. Returns the entry distance or a
// negative value for a miss.
// (Inline: the tree walks call it for every box they pass.)
inline float RayBoxEntry(Vec3 origin, Vec3 invDir, float maxT, const Box3& b) {
  Vec3 t1 = (b.min - origin) * invDir;
  Vec3 t2 = (b.max - origin) * invDir;
  Vec3 lo = glm::min(t1, t2), hi = glm::max(t1, t2);
  float tmin = std::max(std::max(lo.x, lo.y), std::max(lo.z, 0.f));
  float tmax = std::min(std::min(hi.x, hi.y), std::min(hi.z, maxT));
  return tmin <= tmax ? tmin : -1.f;
}

// --- closest points
// Parameter in [0, 1] of the point of segment a-b nearest to p.
float ClosestOnSegment(Vec3 p, Vec3 a, Vec3 b);
// Squared distance between segments p0-p1 and q0-q1, with the closest points.
float SegmentSegment(Vec3 p0, Vec3 p1, Vec3 q0, Vec3 q1, Vec3* onP, Vec3* onQ);
// Closest point of triangle v0 v1 v2 to p, and the feature it lies on.
Vec3 ClosestOnTriangle(Vec3 p, Vec3 v0, Vec3 v1, Vec3 v2, Feature* feature);
// Squared distance between segment a-b and the triangle (0 when they cross).
float SegmentTriangle(Vec3 a, Vec3 b, Vec3 v0, Vec3 v1, Vec3 v2, Vec3* onSeg, Vec3* onTri,
                      Feature* feature);
// Squared distance between segment a-b and the box (0 when they intersect).
float SegmentObb(Vec3 a, Vec3 b, const Obb& o, Vec3* onSeg, Vec3* onBox);
// Closest point of the box to p (p itself when inside).
Vec3 ClosestOnObb(Vec3 p, const Obb& o);

// --- overlaps
bool ObbObb(const Obb& a, const Obb& b);
bool ObbTriangle(const Obb& o, Vec3 v0, Vec3 v1, Vec3 v2);
// Whether the triangle meets the axis-aligned box, taken `slack` larger on every side (so that
// rounding far from the origin never drops a triangle that touches it). With `allAxes` false
// the separating axes across the box's x and z axes are skipped: the answer may then be a
// "meets" for a miss (never the other way round), which is enough to cull the long, nearly
// level triangles of a road.
bool BoxTriangle(const Box3& b, Vec3 v0, Vec3 v1, Vec3 v2, float slack = 1e-2f,
                 bool allAxes = true);
bool CapsuleObb(const Capsule& c, const Obb& o);
bool CapsuleCapsule(const Capsule& a, const Capsule& b);
bool CapsuleTriangle(const Capsule& c, Vec3 v0, Vec3 v1, Vec3 v2);

// Rotation matrix of a unit quaternion, columns are the rotated axes.
inline Mat3 AxesOf(const Quat& q) {
  return glm::mat3_cast(q);
}

}  // namespace physics::geom
