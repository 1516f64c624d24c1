#pragma once
// Colliders on scene objects. A collider's layer and tag are its object's; it follows its
// object's transform (read when queried or stepped). Disabled colliders and colliders of hidden
// objects are never found and never touched.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/component.h"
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

class Collider : public engine::Component {
 public:
  ~Collider() override;
  bool isTrigger = false;

  virtual ShapeType shape() const = 0;
  // Bounds in world space of the shape as placed now.
  virtual Aabb WorldBounds() const = 0;
  int layer() const;
  // Enabled, on an active object, not being destroyed.
  bool isLive() const;

  void OnCreate() override;

 protected:
  friend class World;
  World* world_ = nullptr;
  std::uint32_t proxy_ = UINT32_MAX;  // the broad phase's handle
};

class BoxCollider : public Collider {
 public:
  Vec3 center{0};  // in the object's local space
  Vec3 size{1};    // full extents in local units (scaled by the object's scale)
  ShapeType shape() const override { return ShapeType::Box; }
  Aabb WorldBounds() const override;
};

class SphereCollider : public Collider {
 public:
  Vec3 center{0};
  float radius = 0.5f;  // scaled by the largest axis of the object's scale
  ShapeType shape() const override { return ShapeType::Sphere; }
  Aabb WorldBounds() const override;
};

// Capsule along the object's local y axis: `height` end to end, including the caps.
class CapsuleCollider : public Collider {
 public:
  Vec3 center{0};
  float radius = 0.5f;
  float height = 2.f;
  ShapeType shape() const override { return ShapeType::Capsule; }
  Aabb WorldBounds() const override;
};

// Static triangles in the object's local space with a bounding volume hierarchy; the road.
struct TriangleMesh {
  std::vector<Vec3> vertices;
  std::vector<std::uint32_t> indices;  // three per triangle
  // Builds the hierarchy; call once after filling vertices and indices.
  static std::shared_ptr<const TriangleMesh> Build(std::vector<Vec3> vertices,
                                                  std::vector<std::uint32_t> indices);
  struct Node {
    Aabb bounds;
    std::uint32_t left = 0, right = 0;  // children, or first triangle / count for a leaf
    bool leaf = false;
  };
  std::vector<Node> nodes;
  std::vector<std::uint32_t> triangleOrder;
};

class MeshCollider : public Collider {
 public:
  std::shared_ptr<const TriangleMesh> mesh;
  ShapeType shape() const override { return ShapeType::Mesh; }
  Aabb WorldBounds() const override;
};

}  // namespace physics
