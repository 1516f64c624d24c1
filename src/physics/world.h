#pragma once
// The physics of one scene: broad phase over every collider, ray casts and box overlaps against
// a layer mask, trigger entries and rigid-body integration in the physics step.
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
};

struct RaycastHit {
  Collider* collider = nullptr;
  Vec3 point{0};
  Vec3 normal{0};
  float distance = 0;
};

class World : public engine::SceneSystem {
 public:
  explicit World(engine::Scene& scene);
  ~World() override;
  static World& Of(engine::Scene& scene) { return scene.System<World>(); }

  // First hit along the ray within maxDistance (direction need not be unit length). A ray that
  // starts inside a shape hits it at distance 0... see the implementation notes.
  std::optional<RaycastHit> Raycast(Vec3 origin, Vec3 direction, float maxDistance,
                                    QueryFilter filter = {}) const;
  // Every collider whose shape intersects the oriented box (half extents, rotation).
  std::vector<Collider*> OverlapBox(Vec3 center, Vec3 halfExtents, Quat orientation,
                                    QueryFilter filter = {}) const;

  Vec3 gravity{0, -9.81f, 0};
  float fixedStep = 1.f / 120.f;  // rigid bodies integrate in steps of this size

  // Called by the scene once per frame.
  void PhysicsStep(float dt) override;

  // Registration, done by the components themselves.
  void Add(Collider& c);
  void Remove(Collider& c);
  void Add(Rigidbody& b);
  void Remove(Rigidbody& b);

 private:
  struct Impl;
  engine::Scene& scene_;
  std::unique_ptr<Impl> impl_;
};

// Shortcuts on the scene's world.
std::optional<RaycastHit> Raycast(engine::Scene& scene, Vec3 origin, Vec3 direction,
                                  float maxDistance, std::uint32_t layerMask);
std::vector<Collider*> OverlapBox(engine::Scene& scene, Vec3 center, Vec3 halfExtents,
                                  Quat orientation, std::uint32_t layerMask);

}  // namespace physics
