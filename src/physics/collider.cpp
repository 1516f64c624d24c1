/*
 * Ties a collider's lifetime to its scene's physics world: creation registers it, later changes
 * are reported while it is registered, and destruction withdraws it.
 */
#include "physics/collider.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/observers.h"
#include "physics/shape.h"
#include "physics/world.h"

namespace physics {

Collider::~Collider() {
  if (world_) world_->Remove(*this);
  // Set in OnCreate for controllers only, so other kinds skip the lookup.
  if (watching_)
    if (auto* o = scene().FindSystem<engine::Observers>()) o->RemoveWatcher(*this);
}

void Collider::OnCreate() {
  if (!world_) World::Of(scene()).Add(*this);
  // A controller (a rider) sees and touches what is around it.
  if (kind_ == Kind::Controller && !watching_) {
    engine::Observers::Of(scene()).AddWatcher(*this);
    watching_ = true;
  }
}

void Collider::SetTrigger(bool on) {
  if (on == isTrigger_) return;
  isTrigger_ = on;
  // False because the shape stays the same; ShapeChanged passes true. Before registration the new
  // value is just stored.
  if (world_) world_->Changed(*this, false);
}

void Collider::ShapeChanged() {
  if (world_) world_->Changed(*this, true);
}

const std::string& Collider::tag() const {
  return gameObject().tag;
}

// Computed afresh from the current shape on each call, not cached here.
Aabb BoxCollider::WorldBounds() const {
  return ToAabb(BoundsOf(ShapeOf(*this)));
}
Aabb SphereCollider::WorldBounds() const {
  return ToAabb(BoundsOf(ShapeOf(*this)));
}
Aabb CapsuleCollider::WorldBounds() const {
  return ToAabb(BoundsOf(ShapeOf(*this)));
}
Aabb MeshCollider::WorldBounds() const {
  return ToAabb(BoundsOf(ShapeOf(*this)));
}

}  // namespace physics
