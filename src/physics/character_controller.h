#pragma once
// A capsule that moves by collide-and-slide. It collides with every non-trigger collider except
// its own object's and its descendants' (meshes, boxes, spheres, capsules and other
// controllers), reports each touch to its object's components during Move, and is itself a
// collider that other controllers hit and that enters triggers.
//
// Move, in this order:
//   1. recover: anything closer than half the skin width (placed inside, or something moved
//      into the capsule) pushes it out to the skin width, deepest first;
//   2. up to five sweeps: the capsule moves along what is left of the displacement until its
//      surface comes within skinWidth of something it moves toward; that contact is a touch and
//      a plane, and the rest of the motion is clipped against every plane met so far. Walkable
//      ground (no steeper than slopeLimit) keeps the horizontal motion and takes the vertical
//      from the slope, so a small push into the ground neither sinks nor slides; steeper faces
//      are walls that stop horizontal motion into them and let downward motion slide;
//   3. the object is placed and every touch is reported, in the order it happened.
// The capsule therefore rests skinWidth above the ground, at the same height frame after frame.
#include <cstdint>

#include <vector>

#include "physics/collider.h"
#include "physics/contacts.h"

namespace physics {

enum CollisionFlags : std::uint8_t { kNone = 0, kSides = 1, kAbove = 2, kBelow = 4 };

class CharacterController : public Collider {
 public:
  CharacterController() : Collider(Kind::Controller) {}
  // Capsule along world up (controllers never tilt), in the object's local units.
  float radius = 0.5f;
  float height = 2.f;  // end to end
  Vec3 center{0, 1, 0};
  float skinWidth = 0.08f;
  float slopeLimit = 45.f;  // degrees: steeper contacts count as sides, not below
  // Layers of the colliders it collides with.
  std::uint32_t collisionMask = 0xFFFFFFFFu;

  ShapeType shape() const override { return ShapeType::Capsule; }
  Aabb WorldBounds() const override;

  // Moves the object by `displacement`, sliding along what it touches, resolving small
  // penetrations; returns where it was touched. A controller that is not live does not move.
  std::uint8_t Move(Vec3 displacement);
  std::uint8_t collisionFlags() const { return flags_; }
  bool isGrounded() const { return (flags_ & kBelow) != 0; }
  // The displacement of the last move over the frame time.
  Vec3 velocity() const { return velocity_; }

 private:
  // The triangles of one unmoved mesh (the road) whose bounds meet `box`, as the mesh's own
  // query lists them: consecutive moves gather inside it and skip the mesh's hierarchy. The box
  // reaches ahead along the move that gathered it, where the next moves go.
  struct MeshCache {
    const void* world = nullptr;
    std::uint32_t slot = 0;
    std::uint64_t serial = 0;
    std::uint32_t refreshes = 0;
    geom::Box3 box;
    std::vector<Primitive> prims;
  };
  void AddMeshPrimitives(Collider& mesh, std::uint32_t slot, const geom::Box3& region,
                         Vec3 displacement, std::vector<Primitive>& out);
  // One Move's working state and its steps (character_controller.cpp).
  class Mover;

  std::uint8_t flags_ = kNone;
  Vec3 velocity_{0};
  MeshCache meshCache_;
};

}  // namespace physics
