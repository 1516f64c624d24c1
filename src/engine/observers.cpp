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

Observers::Observers(Scene& scene)
    : scene_(scene), frameCount_(&scene.runtime().time().frameCount) {
  watchers_.reserve(512);
  positions_.reserve(512);
  order_.reserve(512);
  keys_.reserve(512);
  views_.reserve(4);
  lastViews_.reserve(4);
}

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
  frame_ = *frameCount_;
  // The largest squared move, its root taken once: the root is monotonic, so it is the largest
  // of the moves' lengths.
  float moved2 = 0;
  // A watcher back from a numeric blow-up (a move from NaN) came from nowhere, as if added.
  bool appeared = false;
  const bool aligned = positions_.size() == watchers_.size() && !added_;
  positions_.resize(watchers_.size());
  if (aligned) {
    for (std::size_t i = 0; i < watchers_.size(); ++i) {
      const Vec3 p = watchers_[i]->transform().position();
      const Vec3 d = p - positions_[i];
      const float m2 = glm::dot(d, d);
      if (m2 > moved2)
        moved2 = m2;
      else if (m2 != m2 && p == p)
        appeared = true;
      positions_[i] = p;
    }
  } else {
    for (std::size_t i = 0; i < watchers_.size(); ++i)
      positions_[i] = watchers_[i]->transform().position();
  }
  const float moved = std::sqrt(moved2);
  motion_ += moved;
  if (!aligned || appeared) ++epoch_;
  added_ = false;
  sortedFresh_ = false;
  resort_ = resort_ || !aligned;
  SnapshotViews();
}

void Observers::SnapshotViews() {
  const Input& input = scene_.runtime().input();
  const float aspect = input.screenHeight() > 0 ? static_cast<float>(input.screenWidth()) /
                                                      static_cast<float>(input.screenHeight())
                                                : 3.f;
  constexpr float kTurnMargin = 0.1f;  // radians
  lastViews_.swap(views_);
  views_.clear();
  for (const Camera* cam : cameras_) {
    if (!cam->isActiveAndEnabled()) continue;
    const Transform& t = cam->transform();
    float tanHalf = pmath::Tan(cam->fieldOfView * 0.5f * 3.14159265f / 180.f);
    float half = pmath::Atan(tanHalf * std::sqrt(1.f + aspect * aspect)) + kTurnMargin;
    half = std::min(half, 3.14159265f * 0.5f);
    views_.push_back({cam, t.position(), t.forward(), pmath::Cos(half), pmath::Sin(half),
                      cam->nearClip, cam->farClip});
  }
  // The same cameras with the same far clips have moved by their motion; anything else (one
  // enabled, disabled, added, removed, its far clip changed, back from NaN) starts a new epoch.
  bool same = views_.size() == lastViews_.size();
  float moved = 0;
  for (std::size_t i = 0; same && i < views_.size(); ++i) {
    const View &now = views_[i], &before = lastViews_[i];
    same = now.camera == before.camera && now.farClip == before.farClip;
    const float m = glm::length(now.position - before.position);
    if (m > moved)
      moved = m;
    else if (!(m <= moved))
      same = false;
  }
  if (same)
    viewMotion_ += moved;
  else
    ++epoch_;
}

void Observers::SortPositions(bool aligned) {
  const std::size_t n = positions_.size();
  // The spread changes slowly (the field strings out along the road as it turns): it is looked
  // at again every few sorts, and at every full one. The axis only sets how far a walk goes.
  int axis = axis_;
  if (!aligned || order_.size() != n || spreadCheck_ == 0) {
    spreadCheck_ = kSpreadEvery;
    Vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (const Vec3& w : positions_) {
      lo = glm::min(lo, w);
      hi = glm::max(hi, w);
    }
    axis = n == 0 || hi.x - lo.x > hi.z - lo.z ? 0 : 2;
  }
  --spreadCheck_;
  // A watcher lost to a numeric blow-up (NaN) sorts last, where no walk from a real place stops.
  auto key = [&](std::uint32_t i) {
    const float k = positions_[i][axis];
    return k == k ? k : std::numeric_limits<float>::infinity();
  };
  keys_.resize(n);
  if (!aligned || axis != axis_ || order_.size() != n) {
    axis_ = axis;
    order_.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) order_[i] = i;
    std::sort(order_.begin(), order_.end(),
              [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    for (std::size_t i = 0; i < n; ++i) keys_[i] = key(order_[i]);
  } else {
    // The keys in last sort's order, side by side, so that the mostly sorted pass compares
    // neighbours in one array.
    for (std::size_t i = 0; i < n; ++i) keys_[i] = key(order_[i]);
    for (std::size_t i = 1; i < n; ++i) {
      const float k = keys_[i];
      if (!(keys_[i - 1] > k)) continue;
      const std::uint32_t v = order_[i];
      std::size_t j = i;
      for (; j > 0 && keys_[j - 1] > k; --j) {
        keys_[j] = keys_[j - 1];
        order_[j] = order_[j - 1];
      }
      keys_[j] = k;
      order_[j] = v;
    }
  }
}

float Observers::NearestWatcher(Vec3 p) {
  Fresh();
  if (!sortedFresh_) {
    SortPositions(!resort_);
    sortedFresh_ = true;
    resort_ = false;
  }
  // The minimum over every watcher of the same squared distance: one along the sort axis alone
  // is a part of it (a sum of squares only grows as it is rounded), so once that part exceeds
  // the best so far, no watcher further out on that side can be nearer.
  float best = std::numeric_limits<float>::max();
  const int axis = axis_;
  const float at = p[axis];
  const std::size_t start =
      static_cast<std::size_t>(std::lower_bound(keys_.begin(), keys_.end(), at) - keys_.begin());
  auto visit = [&](std::size_t i) {
    const float da = keys_[i] - at;
    if (da * da > best) return false;
    Vec3 d = positions_[order_[i]] - p;
    best = std::min(best, glm::dot(d, d));
    return true;
  };
  for (std::size_t i = start; i < keys_.size(); ++i)
    if (!visit(i)) break;
  for (std::size_t i = start; i-- > 0;)
    if (!visit(i)) break;
  return best == std::numeric_limits<float>::max() ? best : std::sqrt(best);
}

double Observers::ViewClearance(Vec3 p) {
  Fresh();
  double clear = std::numeric_limits<double>::max();
  for (const View& view : views_) {
    // InAnyView passes over a camera when the squared distance, in float, exceeds the far clip
    // plus the radius squared: a few units in the last place of the distance cover its rounding.
    const double d = glm::length(glm::dvec3(p) - glm::dvec3(view.position));
    const double c = d - static_cast<double>(view.farClip) - (1.0 + 1e-5 * d);
    if (c != c) return -std::numeric_limits<double>::max();
    clear = std::min(clear, c);
  }
  return clear;
}

bool Observers::InAnyView(Vec3 center, float radius) {
  Fresh();
  for (const View& view : views_) {
    Vec3 v = center - view.position;
    float d2 = glm::dot(v, v);
    float outer = view.farClip + radius, inner = view.nearClip + radius;
    if (d2 > outer * outer) continue;
    if (d2 <= inner * inner) return true;
    // Distance from the cone's surface: b cos - a sin, with a along the axis and b off it
    // (behind the apex it is less than the true distance, which only errs toward "in view").
    float a = glm::dot(v, view.forward);
    float b = std::sqrt(std::max(0.f, d2 - a * a));
    if (b * view.cosHalf - a * view.sinHalf <= radius) return true;
  }
  return false;
}

namespace {
// Room for rounding (of the placed points and of the distance found) in the bound of a near
// watcher, in world units.
constexpr double kNearSlack = 1.0;
}  // namespace

// The object is at most `travelled` (arc length, at least the chord) from where it was placed;
// the watchers are at least their distance then, less their motion since, from that point.
bool WakeCheck::StaysAsleep(Observers& obs, bool asleep, const Object& o) {
  const double motion = obs.motion();
  const std::uint64_t epoch = obs.epoch();
  // And the other way round: the watcher nearest at the last look is now at most that far, plus
  // how far it and the placed point have moved since. Well inside the wake distance, the look
  // would find it near again, so the object is placed without one.
  if (epoch == nearEpoch_ && nearDistance_ >= 0 &&
      nearDistance_ + std::fabs(o.placedPercent - nearPercent_) * o.length +
              (motion - nearMotion_) <
          o.wakeDistance + o.travelled - kNearSlack)
    return false;
  if (obs.InAnyView(o.placedAt, static_cast<float>(o.travelled) + o.bodyRadius)) return false;
  if (asleep && margin_ > 0 && epoch == epochAtCheck_ &&
      (motion - motionAtCheck_) + (o.travelled - travelledAtCheck_) < margin_)
    return true;
  const double nearest = static_cast<double>(obs.NearestWatcher(o.placedAt));
  nearDistance_ = nearest;
  nearPercent_ = o.placedPercent;
  nearMotion_ = motion;
  nearEpoch_ = epoch;
  margin_ = nearest - o.wakeDistance - o.travelled;
  motionAtCheck_ = motion;
  epochAtCheck_ = epoch;
  travelledAtCheck_ = o.travelled;
  // With room for rounding: the same bounds as above, taken from here on in one comparison each.
  farUntil_ = motion + nearest - kNearSlack;
  unseenUntil_ = obs.viewMotion() + obs.ViewClearance(o.placedAt) - o.bodyRadius;
  return margin_ > 0;
}

}  // namespace engine
