#pragma once
// A capsule that moves by collide-and-slide. It collides with every non-trigger collider except
// its own object's (meshes, boxes, spheres, capsules and other controllers), reports each touch
// to its object's components during Move, and is itself a collider that other controllers hit
// and that enters triggers.
#include <cstdint>

#include "physics/collider.h"

namespace physics {

enum CollisionFlags : std::uint8_t { kNone = 0, kSides = 1, kAbove = 2, kBelow = 4 };

class CharacterController : public Collider {
 public:
  // Capsule along world up (controllers never tilt), in the object's local units.
  float radius = 0.5f;
  float height = 2.f;   // end to end
  Vec3 center{0, 1, 0};
  float skinWidth = 0.08f;
  float slopeLimit = 45.f;  // degrees: steeper contacts count as sides, not below

  ShapeType shape() const override { return ShapeType::Capsule; }
  Aabb WorldBounds() const override;

  // Moves the object by `displacement`, sliding along what it touches, resolving small
  // penetrations; returns where it was touched.
  std::uint8_t Move(Vec3 displacement);
  std::uint8_t collisionFlags() const { return flags_; }
  bool isGrounded() const { return (flags_ & kBelow) != 0; }
  Vec3 velocity() const { return velocity_; }

 private:
  std::uint8_t flags_ = kNone;
  Vec3 velocity_{0};
};

}  // namespace physics
