#pragma once
// A body moved by the physics step: gravity, velocities, forces and torques; it collides with
// the static colliders of the scene (meshes, and boxes, spheres and capsules on objects without
// a rigid body), using the colliders on its own object. Bodies do not collide with each other
// or with character controllers.
//
// The body's shape is a set of sample points: the corners of a box, the centre of a sphere, the
// two cap centres of a capsule (with their radii). Each fixed step finds the nearest static
// surface of every sample within the distance it can travel, solves contact, friction and
// restitution impulses on them (speculative contacts, so a fast body stops at the surface
// instead of passing it), integrates, and then sweeps every sample along its actual path and
// pushes the body back if one would have crossed a surface. Bodies at rest fall asleep and wake
// when pushed, given a velocity, or when the ground under them goes away.
#include "engine/component.h"
#include "engine/math.h"

namespace physics {

using engine::Vec3;

class World;

enum class ForceMode {
  Force,           // acts for World::forceTime (0.02 s) in the next physics step, over the mass
  Acceleration,    // acts for World::forceTime in the next physics step, mass ignored
  Impulse,         // an instant change of momentum
  VelocityChange,  // an instant change of velocity, mass ignored
};

class Rigidbody : public engine::Component {
 public:
  Rigidbody() { SetRole(kRigidbody); }
  ~Rigidbody() override;
  float mass = 1.f;
  bool useGravity = true;
  float drag = 0.f;           // per second, on velocity
  float angularDrag = 0.05f;  // per second, on angular velocity
  float friction = 0.6f;      // Coulomb coefficient against static surfaces
  float restitution = 0.3f;   // share of the approach speed returned by a bounce
  Vec3 velocity{0};
  Vec3 angularVelocity{0};  // radians per second, world axes

  // Torques act about the centre of mass (the centre of the object's first collider) with the
  // inertia of that collider's shape and the body's mass.
  void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
  void AddTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
  bool isSleeping() const { return sleeping_; }
  void WakeUp() { sleeping_ = false, sleepTimer_ = 0; }

  void OnCreate() override;

  // Accumulated by AddForce / AddTorque until the next physics step.
  Vec3 pendingForce{0};
  Vec3 pendingTorque{0};

 private:
  friend class World;
  friend struct BodyAccess;
  World* world_ = nullptr;
  Vec3 pendingAcceleration_{0};
  Vec3 pendingAngularAcceleration_{0};
  bool watching_ = false;  // registered with the scene's observers
  bool sleeping_ = false;
  float sleepTimer_ = 0.f;
};

}  // namespace physics
