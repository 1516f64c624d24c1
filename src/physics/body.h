#pragma once
// Rigid-body integration: fixed steps, contacts of each body's sample points with the static
// colliders around it, and the access the world needs to a body's private state.
#include "physics/rigidbody.h"
#include "physics/world_impl.h"

namespace physics {

struct BodyAccess {
  static void Attach(Rigidbody& b, World* w) { b.world_ = w; }
  static void Detach(Rigidbody& b) { b.world_ = nullptr; }
  static Vec3& Acceleration(Rigidbody& b) { return b.pendingAcceleration_; }
  static Vec3& AngularAcceleration(Rigidbody& b) { return b.pendingAngularAcceleration_; }
  static float& SleepTimer(Rigidbody& b) { return b.sleepTimer_; }
  static void SetSleeping(Rigidbody& b) { b.sleeping_ = true; }
};

// Advances every awake body by the whole fixed steps that `dt` completes, writes their poses
// and records them for the trigger search.
void StepBodies(World& world, World::Impl& impl, float dt);

}  // namespace physics
