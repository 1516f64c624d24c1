#pragma once
// A body moved by the physics step: gravity, velocities, forces and torques; it collides with
// the static colliders of the scene and with boxes, using the collider on its own object.
#include "engine/component.h"
#include "engine/math.h"

namespace physics {

using engine::Vec3;

enum class ForceMode {
  Force,           // applied over one physics step, scaled by the mass
  Acceleration,    // applied over one physics step, mass ignored
  Impulse,         // an instant change of momentum
  VelocityChange,  // an instant change of velocity, mass ignored
};

class Rigidbody : public engine::Component {
 public:
  ~Rigidbody() override;
  float mass = 1.f;
  bool useGravity = true;
  float drag = 0.f;
  float angularDrag = 0.05f;
  float friction = 0.6f;
  float restitution = 0.3f;
  Vec3 velocity{0};
  Vec3 angularVelocity{0};  // radians per second, world axes

  void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
  void AddTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
  bool isSleeping() const { return sleeping_; }

  void OnCreate() override;

  // Accumulated by AddForce / AddTorque until the next physics step.
  Vec3 pendingForce{0};
  Vec3 pendingTorque{0};

 private:
  friend class World;
  bool sleeping_ = false;
  float sleepTimer_ = 0.f;
};

}  // namespace physics
