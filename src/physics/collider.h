#pragma once
// Colliders on scene objects. A collider's layer and tag are its object's; it follows its
// object's transform (read when queried or stepped). Disabled colliders and colliders of hidden
// objects are never found and never touched.
//
// Scale: a box's size is scaled per axis by the object's world (lossy) scale, a sphere's radius
// by the largest axis, a capsule's radius by the larger of x and z and its height by y; a mesh
// takes the object's whole transform.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/math.h"

namespace physics {

using engine::Quat;
using engine::Vec3;

class World;

enum class ShapeType { Box, Sphere, Capsule, Mesh };

struct Aabb {
  Vec3 min{0};
  Vec3 max{0};
};

// A collider's fields are set through its setters, which tell its world what changed: the
// world's step then looks at what moved or changed, not at every collider.
class Collider : public engine::Component {
 public:
  ~Collider() override;
  bool isTrigger() const { return isTrigger_; }
  void SetTrigger(bool on);

  virtual ShapeType shape() const = 0;
  // Bounds in world space of the shape as placed now.
  virtual Aabb WorldBounds() const = 0;
  int layer() const;  // the object's layer, 0..31
  static int ClampLayer(int l) { return l < 0 ? 0 : l > 31 ? 31 : l; }
  const std::string& tag() const;
  // Enabled, on an active object, neither it nor an ancestor being destroyed.
  bool isLive() const;
  // The world this collider is registered with (null before OnCreate).
  World* world() const { return world_; }
  // What the shape code dispatches on (a controller is a capsule of its own kind).
  enum class Kind : std::uint8_t { Box, Sphere, Capsule, Mesh, Controller };
  Kind kind() const { return kind_; }

  void OnCreate() override;

 protected:
  friend class World;
  explicit Collider(Kind kind) : kind_(kind) { SetRole(kCollider); }

  // A field its shape depends on changed.
  void ShapeChanged();

  World* world_ = nullptr;
  std::uint32_t proxy_ = UINT32_MAX;  // the broad phase's handle (the world's slot)
  Kind kind_;
  bool isTrigger_ = false;
  bool watching_ = false;  // registered with the scene's observers
};

// Read for every collider at every step and query: inline.
inline int Collider::layer() const {
  return ClampLayer(gameObject().layer);
}
inline bool Collider::isLive() const {
  return enabled() && gameObject().liveInHierarchy();
}

// The component as a collider, or null: the same as a dynamic cast, at the price of a byte read.
inline Collider* AsCollider(engine::Component* c) {
  return c && c->role() == engine::Component::kCollider ? static_cast<Collider*>(c) : nullptr;
}

class BoxCollider : public Collider {
 public:
  BoxCollider() : Collider(Kind::Box) {}
  Vec3 center() const { return center_; }  // in the object's local space
  Vec3 size() const { return size_; }      // full extents in local units (scaled by the object's)
  void SetCenter(Vec3 c) {
    center_ = c;
    ShapeChanged();
  }
  void SetSize(Vec3 s) {
    size_ = s;
    ShapeChanged();
  }
  ShapeType shape() const override { return ShapeType::Box; }
  Aabb WorldBounds() const override;

 private:
  Vec3 center_{0};
  Vec3 size_{1};
};

class SphereCollider : public Collider {
 public:
  SphereCollider() : Collider(Kind::Sphere) {}
  Vec3 center() const { return center_; }
  float radius() const { return radius_; }  // scaled by the largest axis of the object's scale
  void SetCenter(Vec3 c) {
    center_ = c;
    ShapeChanged();
  }
  void SetRadius(float r) {
    radius_ = r;
    ShapeChanged();
  }
  ShapeType shape() const override { return ShapeType::Sphere; }
  Aabb WorldBounds() const override;

 private:
  Vec3 center_{0};
  float radius_ = 0.5f;
};

// Capsule along the object's local y axis: `height` end to end, including the caps.
class CapsuleCollider : public Collider {
 public:
  CapsuleCollider() : Collider(Kind::Capsule) {}
  Vec3 center() const { return center_; }
  float radius() const { return radius_; }
  float height() const { return height_; }
  void SetCenter(Vec3 c) {
    center_ = c;
    ShapeChanged();
  }
  void SetRadius(float r) {
    radius_ = r;
    ShapeChanged();
  }
  void SetHeight(float h) {
    height_ = h;
    ShapeChanged();
  }
  ShapeType shape() const override { return ShapeType::Capsule; }
  Aabb WorldBounds() const override;

 private:
  Vec3 center_{0};
  float radius_ = 0.5f;
  float height_ = 2.f;
};

// Static triangles in the object's local space with a bounding volume hierarchy; the road.
// Triangles are two-sided. Edges between nearly coplanar neighbours (found by vertex position,
// so split vertices are fine) are marked inactive: a capsule or body sliding across such an edge
// sees the face, not the edge, which keeps riders from bumping at the seams of the road.
struct TriangleMesh {
  std::vector<Vec3> vertices;
  std::vector<std::uint32_t> indices;  // three per triangle
  // Builds the hierarchy; call once after filling vertices and indices. Degenerate triangles
  // (no area) are left out of the hierarchy.
  static std::shared_ptr<const TriangleMesh> Build(std::vector<Vec3> vertices,
                                                   std::vector<std::uint32_t> indices);
  struct Node {
    Aabb bounds;
    std::uint32_t left = 0, right = 0;  // children, or first triangle / count for a leaf
    bool leaf = false;
  };
  std::vector<Node> nodes;                   // nodes[0] is the root
  std::vector<std::uint32_t> triangleOrder;  // triangle index of each leaf slot

  // The triangles in leaf order (slot k is triangle triangleOrder[k]), ready for queries.
  struct LeafTriangle {
    Vec3 v0, v1, v2;
    Vec3 normal;                   // unit, (v1 - v0) x (v2 - v0)
    std::uint8_t activeEdges = 7;  // bit i: edge from vertex i to vertex i + 1 is active
  };
  std::vector<LeafTriangle> leafTriangles;
  std::size_t triangleCount() const { return indices.size() / 3; }
  Aabb bounds() const { return nodes.empty() ? Aabb{} : nodes[0].bounds; }

  // Edges whose faces meet at less than this angle (degrees) are inactive.
  static constexpr float kInactiveEdgeAngle = 5.f;
};

class MeshCollider : public Collider {
 public:
  MeshCollider() : Collider(Kind::Mesh) {}
  const std::shared_ptr<const TriangleMesh>& mesh() const { return mesh_; }
  void SetMesh(std::shared_ptr<const TriangleMesh> m) {
    mesh_ = std::move(m);
    ShapeChanged();
  }
  ShapeType shape() const override { return ShapeType::Mesh; }
  Aabb WorldBounds() const override;

 private:
  std::shared_ptr<const TriangleMesh> mesh_;
};

}  // namespace physics
