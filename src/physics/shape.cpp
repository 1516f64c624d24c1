/*
 * Turns a collider and its object's placement into a world-space box, capsule or triangle mesh,
 * and answers bounds, ray and overlap questions about the result. ShapeAt and ShapeOf both end in
 * BuildInto, which sets the form tag and only the fields of that form, so each query switches on
 * the tag before reading anything else. Mesh queries carry the ray or box into the mesh's local
 * space, walk its node tree there, and give normals and overlap answers in world space. FieldsOf
 * and SameFields must agree on which slot holds which collider field, because one writes the
 * snapshot that the other compares.
 */
#include "physics/shape.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/game_object.h"
#include "engine/same_bytes.h"
#include "physics/character_controller.h"

namespace physics {

namespace {

float MaxAbs(float a, float b) {
  return std::max(std::fabs(a), std::fabs(b));
}

geom::Mat3 Diag(Vec3 s) {
  geom::Mat3 m(1.f);
  m[0][0] = s.x;
  m[1][1] = s.y;
  m[2][2] = s.z;
  return m;
}

// Applies scale, rotation and translation level by level up to the root. A single combined
// position, rotation and scale could not express the shear that a non-uniformly scaled parent
// gives a rotated child.
Vec3 PointToWorld(const engine::Transform& t, Vec3 local) {
  Vec3 x = local;
  for (const engine::Transform* p = &t; p; p = p->parent())
    x = p->localRotation() * (p->localScale() * x) + p->localPosition();
  return x;
}

// Writes the fields of the collider's form (the others are left as they are).
void BuildInto(const Collider& c, const Pose& pose, Vec3 centerWorld, const Affine* meshToWorld,
               WorldShape& s) {
  const Vec3 sc = pose.scale;
  switch (c.kind()) {
    case Collider::Kind::Box: {
      const auto& b = static_cast<const BoxCollider&>(c);
      s.form = WorldShape::Form::Box;
      s.box.center = centerWorld;
      s.box.axes = geom::AxesOf(pose.rotation);
      // The absolute value keeps the half extents positive under a mirroring scale: size 2 with
      // scale -3 gives 3.
      s.box.half = glm::abs(b.size() * sc) * 0.5f;
      break;
    }
    case Collider::Kind::Sphere: {
      const auto& sp = static_cast<const SphereCollider&>(c);
      s.form = WorldShape::Form::Capsule;
      // Equal end points make this a sphere. It cannot become an ellipsoid, so the largest axis
      // scale sets the radius.
      s.capsule = {centerWorld, centerWorld,
                   sp.radius() * std::max(std::fabs(sc.x), MaxAbs(sc.y, sc.z))};
      break;
    }
    case Collider::Kind::Capsule: {
      const auto& cp = static_cast<const CapsuleCollider&>(c);
      float r = cp.radius() * MaxAbs(sc.x, sc.z);
      // The height includes both caps, so the core is what remains after the radius. Height 2 and
      // radius 0.5 give a half length of 0.5; height 0.8 would give -0.1, which is clamped to 0
      // and leaves a sphere.
      float half = std::max(0.f, cp.height() * std::fabs(sc.y) * 0.5f - r);
      Vec3 axis = pose.rotation * Vec3(0, 1, 0);
      s.form = WorldShape::Form::Capsule;
      s.capsule = {centerWorld + axis * half, centerWorld - axis * half, r};
      break;
    }
    case Collider::Kind::Controller: {
      const auto& cc = static_cast<const CharacterController&>(c);
      float r = cc.radius * MaxAbs(sc.x, sc.z);
      float half = std::max(0.f, cc.height * std::fabs(sc.y) * 0.5f - r);
      // A controller stays upright: the object's rotation is not applied to the axis, unlike the
      // capsule case.
      Vec3 axis(0, 1, 0);
      s.form = WorldShape::Form::Capsule;
      s.capsule = {centerWorld + axis * half, centerWorld - axis * half, r};
      break;
    }
    case Collider::Kind::Mesh: {
      const auto& m = static_cast<const MeshCollider&>(c);
      s.form = WorldShape::Form::Mesh;
      // A raw pointer that does not keep the mesh alive, so the shape must not be used after the
      // mesh is gone.
      s.mesh = m.mesh().get();
      Affine a;
      if (meshToWorld) {
        a = *meshToWorld;
      } else {
        a.m = geom::AxesOf(pose.rotation) * Diag(sc);
        a.t = pose.position;
      }
      s.toWorld = a;
      // Exact comparison, since later queries skip the transforms altogether when this is set.
      s.identity = a.t == Vec3(0) && a.m == geom::Mat3(1.f);
      s.toLocal.m = glm::inverse(a.m);
      // Solving world = m * local + t for local gives inverse(m) * world - inverse(m) * t.
      s.toLocal.t = -(s.toLocal.m * a.t);
      break;
    }
  }
}

WorldShape Build(const Collider& c, const Pose& pose, Vec3 centerWorld, const Affine* meshToWorld) {
  WorldShape s;
  BuildInto(c, pose, centerWorld, meshToWorld, s);
  return s;
}

Vec3 LocalCenter(const Collider& c) {
  switch (c.kind()) {
    case Collider::Kind::Box:
      return static_cast<const BoxCollider&>(c).center();
    case Collider::Kind::Sphere:
      return static_cast<const SphereCollider&>(c).center();
    case Collider::Kind::Capsule:
      return static_cast<const CapsuleCollider&>(c).center();
    case Collider::Kind::Controller:
      return static_cast<const CharacterController&>(c).center;
    case Collider::Kind::Mesh:
      break;
  }
  return Vec3(0);
}

// Box around the transformed box. Each world half extent sums the absolute contributions of the
// three local axes: a unit half-extent cube turned 45 degrees about z gets about 0.707 + 0.707 =
// 1.414 in x and y.
geom::Box3 TransformBox(const Affine& a, const geom::Box3& b) {
  Vec3 c = (b.min + b.max) * 0.5f, e = (b.max - b.min) * 0.5f;
  Vec3 wc = a.Apply(c);
  Vec3 we(0);
  for (int j = 0; j < 3; ++j) we += glm::abs(a.m[j]) * e[j];
  return {wc - we, wc + we};
}

// Nearest hit in mesh space. The direction need not be unit length, and t counts multiples of it.
// The outputs are written only when a triangle is hit.
bool RayMeshLocal(const TriangleMesh& mesh, Vec3 o, Vec3 d, float maxT, float* tOut,
                  const TriangleMesh::LeafTriangle** triOut) {
  if (mesh.nodes.empty()) return false;
  Vec3 inv;
  for (int i = 0; i < 3; ++i)
    inv[i] = 1.f / (std::fabs(d[i]) < 1e-30f ? std::copysign(1e-30f, d[i]) : d[i]);
  struct Item {
    std::uint32_t node;
    float entry;
  };
  engine::SmallStack<Item, 64> stack;
  float e = geom::RayBoxEntry(o, inv, maxT, ToBox3(mesh.nodes[0].bounds));
  if (e < 0) return false;
  stack.push({0, e});
  bool found = false;
  while (!stack.empty()) {
    Item it = stack.pop();
    // A closer triangle may have been found since this node was pushed, which shortens maxT and
    // rules the node out.
    if (it.entry > maxT) continue;
    const TriangleMesh::Node& n = mesh.nodes[it.node];
    if (n.leaf) {
      // In a leaf, left is the first triangle's index and right is the triangle count; in an inner
      // node they are the two children.
      for (std::uint32_t k = n.left, end = n.left + n.right; k < end; ++k) {
        const TriangleMesh::LeafTriangle& tri = mesh.leafTriangles[k];
        float t;
        if (geom::RayTriangle(o, d, maxT, tri.v0, tri.v1, tri.v2, &t)) {
          // Shortening the ray here makes later hits replace this one only if they are no farther.
          maxT = t;
          *tOut = t;
          *triOut = &tri;
          found = true;
        }
      }
      continue;
    }
    float e1 = geom::RayBoxEntry(o, inv, maxT, ToBox3(mesh.nodes[n.left].bounds));
    float e2 = geom::RayBoxEntry(o, inv, maxT, ToBox3(mesh.nodes[n.right].bounds));
    std::uint32_t c1 = n.left, c2 = n.right;
    // Puts the nearer child first, counting a miss (negative entry) as farthest. Entries 5 and 2
    // are swapped, so 5 is pushed, then 2, and the stack pops 2 first; an early hit there can
    // discard the other child.
    if (e2 >= 0 && (e1 < 0 || e2 < e1)) {
      std::swap(e1, e2);
      std::swap(c1, c2);
    }
    if (e2 >= 0) stack.push({c2, e2});
    if (e1 >= 0) stack.push({c1, e1});
  }
  return found;
}

}  // namespace

Pose WorldPose(const engine::Transform& t) {
  // The transform caches its world pose (computed as a walk up the chain would).
  return {t.position(), t.rotation(), t.lossyScale()};
}

ShapeFields FieldsOf(const Collider& c) {
  ShapeFields f;
  // Clears unused slots and any padding as well, so that two snapshots of the same fields match
  // byte for byte.
  std::memset(&f, 0, sizeof f);
  auto put = [&](int i, Vec3 v) {
    f.values[i] = v.x;
    f.values[i + 1] = v.y;
    f.values[i + 2] = v.z;
  };
  switch (c.kind()) {
    case Collider::Kind::Box: {
      const auto& b = static_cast<const BoxCollider&>(c);
      put(0, b.center());
      put(3, b.size());
      break;
    }
    case Collider::Kind::Sphere: {
      const auto& sp = static_cast<const SphereCollider&>(c);
      put(0, sp.center());
      f.values[3] = sp.radius();
      break;
    }
    case Collider::Kind::Capsule: {
      const auto& cp = static_cast<const CapsuleCollider&>(c);
      put(0, cp.center());
      f.values[3] = cp.radius();
      f.values[4] = cp.height();
      break;
    }
    case Collider::Kind::Controller: {
      const auto& cc = static_cast<const CharacterController&>(c);
      put(0, cc.center);
      f.values[3] = cc.radius;
      f.values[4] = cc.height;
      break;
    }
    case Collider::Kind::Mesh:
      f.mesh = static_cast<const MeshCollider&>(c).mesh().get();
      break;
  }
  return f;
}

bool SameFields(const Collider& c, const ShapeFields& f) {
  // Compares as many bytes as v has, so a vector starting at slot i covers slots i to i + 2. Being
  // bitwise, it treats 0 and -0 as different and an unchanged NaN as equal.
  auto same = [&](int i, const auto& v) { return engine::SameBytes<sizeof v>(&f.values[i], &v); };
  switch (c.kind()) {
    case Collider::Kind::Box: {
      const auto& b = static_cast<const BoxCollider&>(c);
      return same(0, b.center()) && same(3, b.size());
    }
    case Collider::Kind::Sphere: {
      const auto& sp = static_cast<const SphereCollider&>(c);
      return same(0, sp.center()) && same(3, sp.radius());
    }
    case Collider::Kind::Capsule: {
      const auto& cp = static_cast<const CapsuleCollider&>(c);
      return same(0, cp.center()) && same(3, cp.radius()) && same(4, cp.height());
    }
    case Collider::Kind::Controller: {
      const auto& cc = static_cast<const CharacterController&>(c);
      return same(0, cc.center) && same(3, cc.radius) && same(4, cc.height);
    }
    case Collider::Kind::Mesh:
      return f.mesh == static_cast<const MeshCollider&>(c).mesh().get();
  }
  return false;
}

// Places the collider from the given pose alone, without reading its transform. A mesh therefore
// gets rotation times scale, with no shear from parents.
WorldShape ShapeAt(const Collider& c, const Pose& pose) {
  Vec3 center = pose.position + pose.rotation * (pose.scale * LocalCenter(c));
  return Build(c, pose, center, nullptr);
}

void ShapeOfInto(const Collider& c, WorldShape& out) {
  const engine::Transform& t = c.transform();
  Pose pose = WorldPose(t);
  if (c.kind() == Collider::Kind::Mesh) {
    Affine a;
    // Under a parent the full matrix is needed to keep shear; a root object has none, so its own
    // rotation and scale suffice.
    if (t.parent()) {
      engine::Mat4 m = t.localToWorld();
      a.m = geom::Mat3(m);
      a.t = Vec3(m[3]);
    } else {
      a.m = geom::AxesOf(t.localRotation()) * Diag(t.localScale());
      a.t = t.localPosition();
    }
    // The mesh case does not read the centre, so zero is only a filler.
    BuildInto(c, pose, Vec3(0), &a, out);
    return;
  }
  BuildInto(c, pose, PointToWorld(t, LocalCenter(c)), nullptr, out);
}

WorldShape ShapeOf(const Collider& c) {
  WorldShape s;
  ShapeOfInto(c, s);
  return s;
}

geom::Box3 BoundsOf(const WorldShape& s) {
  switch (s.form) {
    case WorldShape::Form::Box:
      return geom::BoundsOf(s.box);
    case WorldShape::Form::Capsule:
      return geom::BoundsOf(s.capsule);
    case WorldShape::Form::Mesh:
      // An empty mesh still gets a valid box, a single point at its origin in the world.
      if (!s.mesh || s.mesh->nodes.empty()) return {s.toWorld.t, s.toWorld.t};
      return s.identity ? ToBox3(s.mesh->bounds())
                        : TransformBox(s.toWorld, ToBox3(s.mesh->bounds()));
  }
  return {};
}

// The result encloses the turned box and can be larger than it, so it only culls; callers still
// test each triangle exactly.
geom::Box3 WorldBoxToMeshLocal(const WorldShape& s, const geom::Box3& world) {
  return s.identity ? world : TransformBox(s.toLocal, world);
}

bool RayShape(Vec3 origin, Vec3 dir, float maxT, const WorldShape& s, bool solid,
              geom::RayHit* hit) {
  switch (s.form) {
    case WorldShape::Form::Box:
      return geom::RayObb(origin, dir, maxT, s.box, solid, hit);
    case WorldShape::Form::Capsule:
      return geom::RayCapsule(origin, dir, maxT, s.capsule, solid, hit);
    case WorldShape::Form::Mesh: {
      if (!s.mesh) return false;
      Vec3 o = s.identity ? origin : s.toLocal.Apply(origin);
      // Left unnormalized on purpose, so t remains a world distance. At scale 2 the local
      // direction has length 0.5, and a surface 10 units away in the world, 5 in local space, is
      // reached at t = 10.
      Vec3 d = s.identity ? dir : s.toLocal.ApplyDir(dir);
      float t = 0;
      const TriangleMesh::LeafTriangle* tri = nullptr;
      if (!RayMeshLocal(*s.mesh, o, d, maxT, &t, &tri)) return false;
      Vec3 n = tri->normal;
      // Normals transform by the inverse transpose, and toLocal.m is already the inverse. The
      // plain matrix would tilt them under non-uniform scale.
      if (!s.identity) n = glm::normalize(glm::transpose(s.toLocal.m) * n);
      // Triangles are hit from both sides, so the normal is turned to face the ray's origin.
      if (glm::dot(n, dir) > 0) n = -n;
      hit->t = t;
      hit->normal = n;
      return true;
    }
  }
  return false;
}

bool OverlapObb(const geom::Obb& box, const WorldShape& s) {
  switch (s.form) {
    case WorldShape::Form::Box:
      return geom::ObbObb(box, s.box);
    case WorldShape::Form::Capsule:
      return geom::CapsuleObb(s.capsule, box);
    case WorldShape::Form::Mesh: {
      if (!s.mesh) return false;
      geom::Box3 local = WorldBoxToMeshLocal(s, geom::BoundsOf(box));
      return ForEachTriangleIn(*s.mesh, local, [&](const TriangleMesh::LeafTriangle& t) {
        WorldTriangle w = ToWorld(s, t);
        return geom::ObbTriangle(box, w.v[0], w.v[1], w.v[2]);
      });
    }
  }
  return false;
}

bool OverlapCapsule(const geom::Capsule& c, const WorldShape& s) {
  switch (s.form) {
    case WorldShape::Form::Box:
      return geom::CapsuleObb(c, s.box);
    case WorldShape::Form::Capsule:
      return geom::CapsuleCapsule(c, s.capsule);
    case WorldShape::Form::Mesh: {
      if (!s.mesh) return false;
      geom::Box3 local = WorldBoxToMeshLocal(s, geom::BoundsOf(c));
      return ForEachTriangleIn(*s.mesh, local, [&](const TriangleMesh::LeafTriangle& t) {
        WorldTriangle w = ToWorld(s, t);
        return geom::CapsuleTriangle(c, w.v[0], w.v[1], w.v[2]);
      });
    }
  }
  return false;
}

bool Overlap(const WorldShape& a, const WorldShape& b) {
  switch (a.form) {
    case WorldShape::Form::Box:
      return OverlapObb(a.box, b);
    case WorldShape::Form::Capsule:
      return OverlapCapsule(a.capsule, b);
    case WorldShape::Form::Mesh:
      if (b.form == WorldShape::Form::Mesh) return false;  // static meshes never meet
      // The test is symmetric, so swapping puts the box or capsule first. The other shape is not a
      // mesh here, so this recurses only once.
      return Overlap(b, a);
  }
  return false;
}

// Using the face normal on inactive edges stops a mover from catching on seams between
// neighbouring triangles; an active edge or vertex pushes straight away from the closest point.
Vec3 TriangleContactNormal(const WorldTriangle& t, Vec3 onTri, Vec3 from, geom::Feature f) {
  Vec3 n = t.normal;
  Vec3 g = from - onTri;
  if (glm::dot(g, n) < 0) n = -n;
  if (f == geom::kFace) return n;
  bool inactive;
  if (f <= geom::kEdge2) {
    inactive = !((t.activeEdges >> (f - geom::kEdge0)) & 1u);
  } else {
    // A vertex counts as inactive only if both its edges are. For vertex 0 these are edge 0 and
    // edge (0 + 2) % 3 = 2.
    int v = f - geom::kVertex0;
    // The two edges that meet at vertex v: the one leaving it and the one arriving.
    inactive = !((t.activeEdges >> v) & 1u) && !((t.activeEdges >> ((v + 2) % 3)) & 1u);
  }
  if (inactive) return n;
  float l = glm::length(g);
  // When the two points coincide there is no direction to normalize, so the face normal stands in.
  return l > 1e-9f ? g / l : n;
}

}  // namespace physics
