#pragma once
// World-space shapes of colliders as placed now (or at a given pose of their object), and the
// tests that every query, the controller, the triggers and the bodies share.
#include <cstdint>

#include "engine/small_stack.h"
#include "engine/transform.h"
#include "physics/collider.h"
#include "physics/geometry.h"

namespace physics {

// World pose of an object, read in one walk up its parents (same results as Transform's own
// position(), rotation() and lossyScale()).
struct Pose {
  Vec3 position{0};
  Quat rotation{1, 0, 0, 0};
  Vec3 scale{1};
};
Pose WorldPose(const engine::Transform& t);

// world = m * local + t
struct Affine {
  geom::Mat3 m{1.f};
  Vec3 t{0};
  Vec3 Apply(Vec3 p) const { return m * p + t; }
  Vec3 ApplyDir(Vec3 d) const { return m * d; }
};

struct WorldShape {
  enum class Form : std::uint8_t { Box, Capsule, Mesh };  // spheres are capsules with a == b
  Form form = Form::Box;
  geom::Obb box;
  geom::Capsule capsule;
  const TriangleMesh* mesh = nullptr;
  Affine toWorld, toLocal;  // meshes only
  bool identity = true;     // meshes only: local space is world space
};

// The collider's own fields that its world shape depends on (besides its object's pose), as
// bits, so that a copy compares equal exactly when nothing changed (controllers, whose fields
// are plain members, and bodies' parts).
struct ShapeFields {
  float values[8];  // no padding: compared with memcmp
  const TriangleMesh* mesh;
};
ShapeFields FieldsOf(const Collider& c);
// FieldsOf(c) compared with `f` bit for bit, without building it (read for every collider at
// every step).
bool SameFields(const Collider& c, const ShapeFields& f);

WorldShape ShapeAt(const Collider& c, const Pose& objectPose);
WorldShape ShapeOf(const Collider& c);  // exact for any parent chain
// The same into `out`, writing only the fields of the collider's form (a cache reuses its copy).
void ShapeOfInto(const Collider& c, WorldShape& out);
geom::Box3 BoundsOf(const WorldShape& s);
inline Aabb ToAabb(const geom::Box3& b) {
  return {b.min, b.max};
}
inline geom::Box3 ToBox3(const Aabb& b) {
  return {b.min, b.max};
}

// A world-space triangle of a mesh, with what the contact code needs.
struct WorldTriangle {
  Vec3 v[3];
  Vec3 normal;  // unit
  std::uint8_t activeEdges = 7;
};
inline WorldTriangle ToWorld(const WorldShape& s, const TriangleMesh::LeafTriangle& t) {
  if (s.identity) return {{t.v0, t.v1, t.v2}, t.normal, t.activeEdges};
  WorldTriangle w{{s.toWorld.Apply(t.v0), s.toWorld.Apply(t.v1), s.toWorld.Apply(t.v2)},
                  t.normal,
                  t.activeEdges};
  Vec3 n = glm::cross(w.v[1] - w.v[0], w.v[2] - w.v[0]);
  float l = glm::length(n);
  w.normal = l > 0 ? n / l : t.normal;
  return w;
}

// Calls f(const TriangleMesh::LeafTriangle&) for each triangle whose bounds meet `box` (mesh
// local space) until f returns true; returns whether it did.
template <class F>
bool ForEachTriangleIn(const TriangleMesh& mesh, const geom::Box3& box, F&& f) {
  if (mesh.nodes.empty()) return false;
  engine::SmallStack<std::uint32_t, 64> stack;
  stack.push(0);
  while (!stack.empty()) {
    const TriangleMesh::Node& n = mesh.nodes[stack.pop()];
    if (!geom::Overlaps(ToBox3(n.bounds), box)) continue;
    if (n.leaf) {
      for (std::uint32_t k = n.left, end = n.left + n.right; k < end; ++k) {
        const TriangleMesh::LeafTriangle& t = mesh.leafTriangles[k];
        Vec3 lo = glm::min(t.v0, glm::min(t.v1, t.v2));
        Vec3 hi = glm::max(t.v0, glm::max(t.v1, t.v2));
        if (!geom::Overlaps({lo, hi}, box)) continue;
        if (f(t)) return true;
      }
    } else {
      stack.push(n.right);
      stack.push(n.left);
    }
  }
  return false;
}

// The part of a world box that a mesh's local space sees.
geom::Box3 WorldBoxToMeshLocal(const WorldShape& s, const geom::Box3& world);

// First hit of a ray (unit dir) with the shape within maxT.
bool RayShape(Vec3 origin, Vec3 dir, float maxT, const WorldShape& s, bool solid,
              geom::RayHit* hit);
// Shape tests against a box and a capsule (the mover shapes).
bool OverlapObb(const geom::Obb& box, const WorldShape& s);
bool OverlapCapsule(const geom::Capsule& c, const WorldShape& s);
bool Overlap(const WorldShape& mover, const WorldShape& other);

// Normal of a contact with a triangle seen from `from`: the face normal (turned toward `from`)
// for face contacts and inactive edges and vertices, else the direction from the closest point.
Vec3 TriangleContactNormal(const WorldTriangle& t, Vec3 onTri, Vec3 from, geom::Feature f);

}  // namespace physics
