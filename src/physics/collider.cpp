#include "physics/collider.h"

#include <algorithm>

#include "engine/game_object.h"
#include "physics/shape.h"
#include "physics/world.h"

namespace physics {

Collider::~Collider() {
  if (world_) world_->Remove(*this);
}

void Collider::OnCreate() {
  if (!world_) World::Of(scene()).Add(*this);
}

int Collider::layer() const {
  return std::clamp(gameObject().layer, 0, 31);
}

const std::string& Collider::tag() const {
  return gameObject().tag;
}

bool Collider::isLive() const {
  if (!enabled()) return false;
  for (const engine::Transform* t = &transform(); t; t = t->parent()) {
    const engine::GameObject& g = t->gameObject();
    if (!g.activeSelf() || g.pendingDestroy()) return false;
  }
  return true;
}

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
