#pragma once
// The physics of one scene: broad phase over every collider, ray casts and box overlaps against
// a layer mask, trigger entries and rigid-body integration in the physics step.
//
// Broad phase: a dynamic bounding-volume tree of fattened boxes (broad_phase.h). Every collider
// is in it, live or not, so that enabling or showing one needs no notice; queries skip the ones
// that are not live. The world watches its colliders' transforms (engine::MotionLog) and hears
// of shape and trigger changes from the colliders' setters, so the physics step looks only at
// what moved or changed since the last one (and at the controllers, whose fields are compared):
// it moves a leaf only when its collider has left its fat box; the box is stretched ahead along
// the collider's last per-frame displacement, so a car that moves on in its Update is still
// inside it when a rider queries later in the same frame. An object's layer is read when its
// collider is added and whenever it moves or changes. Between steps, controllers update their
// leaf in Move, bodies in the step, and colliders added since the last step are re-read before
// every query. Queries test the candidates' shapes as placed at the moment of the query.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/scene.h"
#include "physics/collider.h"

namespace physics {

class CharacterController;
class Rigidbody;

struct QueryFilter {
  std::uint32_t layerMask = 0xFFFFFFFFu;
  bool includeTriggers = true;
  // A ray that starts inside a box, sphere or capsule hits it at distance 0 (point = origin,
  // normal = -direction); with false it passes out of the shape unseen.
  bool solidShapes = true;
};

struct RaycastHit {
  Collider* collider = nullptr;
  Vec3 point{0};
  Vec3 normal{0};  // unit, facing the ray
  float distance = 0;
};

class World : public engine::SceneSystem {
 public:
  explicit World(engine::Scene& scene);
  ~World() override;
  static World& Of(engine::Scene& scene) { return scene.System<World>(); }

  // First hit along the ray within maxDistance (direction need not be unit length; a zero one
  // finds nothing). Mesh triangles are hit from either side. A ray that starts inside a solid
  // shape: see QueryFilter::solidShapes. Equal distances go to the collider registered first.
  std::optional<RaycastHit> Raycast(Vec3 origin, Vec3 direction, float maxDistance,
                                    QueryFilter filter = {}) const;
  // Every collider whose shape intersects (or touches) the oriented box (half extents,
  // rotation), in registration order.
  std::vector<Collider*> OverlapBox(Vec3 center, Vec3 halfExtents, Quat orientation,
                                    QueryFilter filter = {}) const;
  // The same colliders in `out` (cleared first): a caller that keeps its buffer asks without
  // allocating once the buffer has grown.
  void OverlapBox(Vec3 center, Vec3 halfExtents, Quat orientation, QueryFilter filter,
                  std::vector<Collider*>& out) const;

  Vec3 gravity{0, -9.81f, 0};
  float fixedStep = 1.f / 120.f;  // rigid bodies integrate in steps of this size
  // How long a force or acceleration added once acts (ForceMode::Force, Acceleration): the usual
  // fixed physics step of 0.02 s, whatever finer step the bodies integrate with, so that force
  // figures tuned for it (a kick of 1500 on a body of mass 1: 30 units/s) mean what they say.
  float forceTime = 0.02f;
  int maxStepsPerFrame = 8;  // a longer frame drops the rest of its time
  // A body falling with nothing left below it to meet is out of the world once it is this far
  // below every other collider (beyond the fog, so nobody sees it stop): it is no longer
  // stepped, until something pushes it or moves it.
  float fallOutDepth = 1000.f;

  // Called by the scene once per frame: bodies integrate, every collider's leaf is brought up to
  // date, then trigger entries are reported.
  void PhysicsStep(float dt) override;

  // Registration, done by the components themselves.
  void Add(Collider& c);
  void Remove(Collider& c);
  void Add(Rigidbody& b);
  void Remove(Rigidbody& b);

  std::size_t colliderCount() const;

  // Queries asked of this world so far (Raycast, OverlapBox, CharacterController::Move); the
  // race benchmark prices a frame with them.
  struct Counts {
    std::uint64_t rays = 0, overlaps = 0, moves = 0;
    std::uint64_t meshRays = 0;  // rays that walked a mesh (the road), the costly kind
  };
  const Counts& counts() const;

  struct Impl;

 private:
  friend class Collider;
  friend class CharacterController;
  friend class Rigidbody;
  // A collider's trigger flag or (with `shape`) a field of its shape changed.
  void Changed(Collider& c, bool shape);
  engine::Scene& scene_;
  std::unique_ptr<Impl> impl_;
};

// Shortcuts on the scene's world.
std::optional<RaycastHit> Raycast(engine::Scene& scene, Vec3 origin, Vec3 direction,
                                  float maxDistance, std::uint32_t layerMask);
std::vector<Collider*> OverlapBox(engine::Scene& scene, Vec3 center, Vec3 halfExtents,
                                  Quat orientation, std::uint32_t layerMask);
void OverlapBox(engine::Scene& scene, Vec3 center, Vec3 halfExtents, Quat orientation,
                std::uint32_t layerMask, std::vector<Collider*>& out);

}  // namespace physics
