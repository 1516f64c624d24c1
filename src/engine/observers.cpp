#include "engine/observers.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/camera.h"
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/portable_math.h"
#include "engine/runtime.h"

namespace engine {

void Observers::AddWatcher(const Component& c) {
  watchers_.push_back(&c);
  added_ = true;
}

void Observers::RemoveWatcher(const Component& c) {
  auto it = std::find(watchers_.begin(), watchers_.end(), &c);
  if (it == watchers_.end()) return;
  watchers_.erase(it);
  frame_ = -1;  // the positions no longer line up with the list
  positions_.clear();
}

void Observers::AddCamera(const Camera& c) {
  cameras_.push_back(&c);
}

void Observers::RemoveCamera(const Camera& c) {
  cameras_.erase(std::remove(cameras_.begin(), cameras_.end(), &c), cameras_.end());
}

void Observers::Snapshot() {
  std::int64_t frame = scene_.runtime().time().frameCount;
  if (frame == frame_) return;
  frame_ = frame;
  float moved = 0;
  const bool aligned = positions_.size() == watchers_.size() && !added_;
  positions_.resize(watchers_.size());
  for (std::size_t i = 0; i < watchers_.size(); ++i) {
    Vec3 p = watchers_[i]->transform().position();
    if (aligned) moved = std::max(moved, glm::length(p - positions_[i]));
    positions_[i] = p;
  }
  motion_ += moved;
  if (!aligned) ++epoch_;
  added_ = false;
}

float Observers::NearestWatcher(Vec3 p) {
  Snapshot();
  float best = std::numeric_limits<float>::max();
  for (const Vec3& w : positions_) {
    Vec3 d = w - p;
    best = std::min(best, glm::dot(d, d));
  }
  return best == std::numeric_limits<float>::max() ? best : std::sqrt(best);
}

double Observers::motion() {
  Snapshot();
  return motion_;
}

std::uint64_t Observers::epoch() {
  Snapshot();
  return epoch_;
}

bool Observers::InAnyView(Vec3 center, float radius) const {
  const Input& input = scene_.runtime().input();
  const float aspect = input.screenHeight() > 0 ? static_cast<float>(input.screenWidth()) /
                                                      static_cast<float>(input.screenHeight())
                                                : 3.f;
  for (const Camera* cam : cameras_) {
    if (!cam->isActiveAndEnabled()) continue;
    const Transform& t = cam->transform();
    Vec3 v = center - t.position();
    float dist = glm::length(v);
    if (dist - radius > cam->farClip) continue;
    if (dist <= radius + cam->nearClip) return true;
    // The cone around the view's diagonal, widened by the sphere's angular size.
    float tanHalf = pmath::Tan(cam->fieldOfView * 0.5f * 3.14159265f / 180.f);
    float half = pmath::Atan(tanHalf * std::sqrt(1.f + aspect * aspect)) +
                 pmath::Asin(std::min(1.f, radius / dist));
    if (half >= 3.14159265f) return true;
    float cosAngle = glm::dot(v, t.forward()) / dist;
    if (cosAngle >= pmath::Cos(half) - 1e-4f) return true;
  }
  return false;
}

}  // namespace engine
