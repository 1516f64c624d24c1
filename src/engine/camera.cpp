/*
 * Keeps the camera listed in the scene's Observers from creation to destruction, and projects
 * world points to pixels.
 */
#include "engine/camera.h"

#include <cmath>

#include "engine/game_object.h"
#include "engine/observers.h"
#include "engine/portable_math.h"

namespace engine {

void Camera::OnCreate() {
  Observers::Of(scene()).AddCamera(*this);
}

Camera::~Camera() {
  // The system may be absent, and then there is nothing to leave.
  if (auto* o = scene().FindSystem<Observers>()) o->RemoveCamera(*this);
}

Vec3 Camera::WorldToScreen(Vec3 world, int screenWidth, int screenHeight) const {
  const Transform& t = gameObject().transform();
  Vec3 local = glm::inverse(t.rotation()) * (world - t.position());
  float depth = local.z;
  float tanHalf = pmath::Tan(fieldOfView * 0.5f * pmath::kDegToRad);
  float aspect = screenHeight > 0 ? static_cast<float>(screenWidth) / screenHeight : 1.f;
  // Avoids dividing by zero in the camera's plane; the returned depth stays unclamped, negative
  // for points behind.
  float z = std::fabs(depth) > 1e-6f ? depth : 1e-6f;
  float ndcX = local.x / (z * tanHalf * aspect);
  float ndcY = local.y / (z * tanHalf);
  return Vec3((ndcX + 1.f) * 0.5f * screenWidth, (ndcY + 1.f) * 0.5f * screenHeight, depth);
}

}  // namespace engine
