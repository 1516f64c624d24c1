#include "autopilot/autopilot.h"

#include <algorithm>
#include <cmath>

#include "engine/game_object.h"
#include "engine/portable_math.h"
#include "game/bots/ai.h"
#include "game/bots/bot_manager.h"
#include "game/race/game_manager.h"
#include "game/riders/markers.h"
#include "game/riders/player_controller.h"
#include "game/traffic/car.h"
#include "game/traffic/vehicle_manager.h"
#include "physics/collider.h"
#include "physics/world.h"

namespace autopilot {

using engine::Vec3;

namespace {
// GetComponentInChildren<T> of an object active in the hierarchy, without asking every object
// of the tree for its parents' state: below an active object a child is active in the hierarchy
// when it is active itself.
template <class T>
T* InActiveTree(const engine::GameObject& o) {
  if (T* t = o.GetComponent<T>()) return t;
  for (const engine::Transform* child : o.transform().children())
    if (child->gameObject().activeSelf())
      if (T* t = InActiveTree<T>(child->gameObject())) return t;
  return nullptr;
}
template <class T>
T* InChildren(const engine::GameObject& o) {
  return o.activeInHierarchy() ? InActiveTree<T>(o) : nullptr;
}

// The vertical reach of a hook point's box, in world heights.
void HookHeights(const game::Hookable* h, SeenObject& s) {
  if (!h) return;
  auto* box = h->gameObject().GetComponent<physics::BoxCollider>();
  if (!box) return;
  const engine::Transform& t = h->transform();
  float sy = t.lossyScale().y;
  float y = t.position().y + box->center().y * sy;
  s.bottom = y - box->size().y * 0.5f * sy;
  s.top = y + box->size().y * 0.5f * sy;
}

constexpr float kRiderRadius = 0.45f;
constexpr float kStep = 5.f;  // road samples are this far apart

float YawOf(Vec3 v) {
  return engine::pmath::Atan2(v.x, v.z) * 57.2957795f;
}
float WrapDeg(float a) {
  while (a > 180) a -= 360;
  while (a < -180) a += 360;
  return a;
}
Vec3 Flat(Vec3 v) {
  return Vec3(v.x, 0, v.z);
}
// The horizontal right-hand side of a heading.
Vec3 RightOf(Vec3 f) {
  return engine::SafeNormalize(Vec3(f.z, 0, -f.x));
}
}  // namespace

void RoadAhead::Reset(const spline::RoadSpline* road, engine::Scene* scene,
                      std::uint32_t groundMask, double from) {
  road_ = road;
  scene_ = scene;
  groundMask_ = groundMask;
  from_ = from;
  length_ = road ? road->length() : 0;
  size_ = 0;
  for (int i = 0; i <= 50 && length_ > 0; ++i) {
    ++size_;
    if (std::min(1.0, from_ + i * kStep / length_) >= 1.0) break;
  }
  points_.resize(size_);
  known_.assign(size_, 0);
}

namespace {
constexpr std::uint8_t kSampled = 1, kAsked = 2, kSolid = 4;
}

const RoadPoint& RoadAhead::operator[](std::size_t i) const {
  RoadPoint& p = points_[i];
  if (!(known_[i] & kSampled)) {
    double pct = std::min(1.0, from_ + static_cast<int>(i) * kStep / length_);
    spline::Sample s = road_->Evaluate(pct);
    p = RoadPoint{s.position, s.forward(), s.right()};
    known_[i] |= kSampled;
  }
  return p;
}

bool RoadAhead::solid(std::size_t i) const {
  if (!(known_[i] & kAsked)) {
    Vec3 centre = (*this)[i].centre;
    // A gap shows as no surface under the centre line.
    if (physics::Raycast(*scene_, centre + Vec3(0, 2, 0), Vec3(0, -1, 0), 4.f, groundMask_))
      known_[i] |= kSolid;
    known_[i] |= kAsked;
  }
  return known_[i] & kSolid;
}

Observation Observe(engine::Scene& scene, int screenWidth, int screenHeight) {
  Observation o;
  std::vector<game::Car*> cars;
  Observe(scene, screenWidth, screenHeight, o, cars);
  return o;
}

void Observe(engine::Scene& scene, int screenWidth, int screenHeight, Observation& o,
             std::vector<game::Car*>& cars) {
  {
    // Start afresh but keep the buffers.
    Observation fresh;
    fresh.cars.swap(o.cars);
    fresh.bots.swap(o.bots);
    fresh.cars.clear();
    fresh.bots.clear();
    std::swap(fresh.road, o.road);
    o = std::move(fresh);
    o.road.Reset(nullptr, nullptr, 0, 0);
  }
  o.screenWidth = screenWidth;
  o.screenHeight = screenHeight;
  auto* gm = scene.FindObjectOfType<game::GameManager>();
  if (!gm || !gm->player || !gm->spline) return;
  game::PlayerController& p = *gm->player;
  o.racing = p.gameRunning && p.alive && p.gameObject().activeInHierarchy();
  o.position = p.transform().position();
  o.forward = p.transform().forward();
  o.yaw = YawOf(o.forward);
  o.dragDegreesPerScreen = p.angularSpeed;
  o.towed = p.state == game::PlayerBase::State::Attached && p.attachPoint;
  if (o.towed) {
    o.towPoint = p.attachPoint->transform().position();
    o.towTarget = p.activeHookable.get();
  }
  if (auto* hl = scene.FindObjectOfType<game::AimHighlight>())
    if (hl->aimHighlight && hl->aimHighlight->activeSelf() &&
        hl->aimHighlight->transform().parent()) {
      engine::GameObject& on = hl->aimHighlight->transform().parent()->gameObject();
      o.highlighted = on.GetComponent<game::Hookable>();
    }
  if (gm->vehicleManager) o.roadWidth = gm->vehicleManager->roadWidth;

  constexpr float seeing = 220.f;
  static_assert(seeing <= game::Car::kFarthestLook, "cars farther than that may be asleep");
  scene.FindObjectsOfType<game::Car>(cars);
  for (game::Car* car : cars) {
    if (!car->carBody) continue;
    Vec3 pos = car->carBody->transform().position();
    if (glm::distance(pos, o.position) > seeing) continue;
    SeenObject s;
    s.position = pos;
    s.forward = car->transform().forward();
    auto* h = InChildren<game::Hookable>(*car->carBody);
    s.id = h ? static_cast<const void*>(h) : static_cast<const void*>(car);
    HookHeights(h, s);
    if (auto* box = car->carBody->GetComponent<physics::BoxCollider>()) {
      Vec3 size = box->size() * car->carBody->transform().lossyScale();
      s.halfWidth = size.x * 0.5f;
      s.halfLength = size.z * 0.5f;
    }
    o.cars.push_back(s);
  }
  if (gm->botManager)
    for (auto& bot : gm->botManager->bots) {
      if (!bot || !bot->alive || !bot->gameObject().activeInHierarchy()) continue;
      Vec3 pos = bot->transform().position();
      if (glm::distance(pos, o.position) > seeing) continue;
      SeenObject s;
      s.position = pos;
      s.forward = bot->transform().forward();
      auto* h = InChildren<game::Hookable>(bot->gameObject());
      s.id = h ? static_cast<const void*>(h) : static_cast<const void*>(bot.get());
      HookHeights(h, s);
      s.isBot = true;
      s.halfWidth = 0.5f;
      s.halfLength = 0.8f;
      o.bots.push_back(s);
    }

  const spline::RoadSpline& road = *gm->spline;
  o.road.Reset(&road, &scene, p.groundMask, road.Project(o.position).percent);
}

// What one frame's decisions share: where the rider is on the road and how fast it goes.
struct Autopilot::Frame {
  const RoadPoint* here = nullptr;
  float lateral = 0;  // right of the centre line
  float half = 10;    // half the road width
  float speed = 0;
  // Distance along the road and offset across it of a point ahead.
  float Along(const Observation& o, Vec3 p) const {
    return glm::dot(p - o.position, here->forward);
  }
  float Across(const Observation& o, Vec3 p) const {
    float along = std::max(0.f, Along(o, p));
    std::size_t i = std::min(o.road.size() - 1, static_cast<std::size_t>(along / kStep + 0.5f));
    return glm::dot(p - o.road[i].centre, Flat(o.road[i].right));
  }
};

const SeenObject* Autopilot::Find(const Observation& o, const void* id) const {
  if (!id) return nullptr;
  for (const SeenObject& c : o.cars)
    if (c.id == id) return &c;
  for (const SeenObject& b : o.bots)
    if (b.id == id) return &b;
  return nullptr;
}

float Autopilot::RoadYaw(const Observation& o, const Frame& f, float wantLateral) const {
  float lookahead = std::clamp(f.speed * 0.45f, 8.f, 22.f);
  std::size_t i = std::min(o.road.size() - 1, static_cast<std::size_t>(lookahead / kStep + 0.5f));
  i = std::max<std::size_t>(i, std::min<std::size_t>(1, o.road.size() - 1));
  wantLateral = std::clamp(wantLateral, -f.half + 1.5f, f.half - 1.5f);
  Vec3 point = o.road[i].centre + Flat(o.road[i].right) * wantLateral;
  return YawOf(point - o.position);
}

// Shifts the wanted lateral place so the path ahead misses every car on it.
float Autopilot::AvoidCars(const Observation& o, const Frame& f, float want,
                           const void* ignore) const {
  float horizon = f.speed * 0.9f + 12.f;
  float limit = f.half - 1.3f;
  for (int pass = 0; pass < 3; ++pass) {
    const SeenObject* block = nullptr;
    float blockAlong = 1e9f;
    for (const SeenObject& c : o.cars) {
      if (c.id == ignore) continue;
      float along = f.Along(o, c.position);
      if (along < -c.halfLength - 1 || along > horizon) continue;
      float across = f.Across(o, c.position);
      // Where the rider will be when it reaches the car: between now and the wanted place.
      float t = std::clamp(along / std::max(horizon, 1.f), 0.f, 1.f);
      float mine = f.lateral + (want - f.lateral) * std::min(1.f, t * 2.f + 0.3f);
      float clear = c.halfWidth + kRiderRadius + 0.9f;
      if (std::fabs(mine - across) < clear && std::fabs(want - across) < clear + 0.3f &&
          along < blockAlong) {
        block = &c;
        blockAlong = along;
      }
    }
    if (!block) break;
    float across = f.Across(o, block->position);
    float clear = block->halfWidth + kRiderRadius + 1.2f;
    float left = across - clear, right = across + clear;
    bool leftOk = left > -limit, rightOk = right < limit;
    if (leftOk && rightOk) {
      want = std::fabs(f.lateral - left) < std::fabs(f.lateral - right) ? left : right;
    } else if (leftOk) {
      want = left;
    } else if (rightOk) {
      want = right;
    } else {
      break;
    }
  }
  return want;
}

// Whether a car stands on the straight line from the rider to `to`.
bool Autopilot::Blocking(const Observation& o, const SeenObject& car, Vec3 to) const {
  Vec3 seg = Flat(to - o.position);
  float len2 = glm::dot(seg, seg);
  if (len2 < 1e-3f) return false;
  Vec3 c = Flat(car.position - o.position);
  float t = glm::dot(c, seg) / len2;
  if (t <= 0 || t >= 1) return false;
  return glm::length(c - seg * t) < car.halfWidth + kRiderRadius + 0.8f;
}

bool Autopilot::GapAhead(const Observation& o, float within) const {
  for (std::size_t i = 0; i < o.road.size() && i * kStep <= within; ++i)
    if (!o.road.solid(i)) return true;
  return false;
}

// The best thing to hook: far along the road (a long pull), a bot above a car (a faster pull
// that ends in a kick), not so far off the road's heading that facing it means leaving the road.
const SeenObject* Autopilot::ChooseTarget(const Observation& o, const Frame& f, bool towed) {
  const SeenObject* best = nullptr;
  float bestScore = -1e9f;
  float roadYaw = YawOf(f.here->forward);
  float minAlong = towed ? f.Along(o, o.towPoint) + 12.f : 18.f;
  if (!towed && GapAhead(o, f.speed * 1.2f + 10.f)) minAlong = 10.f;
  auto consider = [&](const SeenObject& s) {
    if (s.id == lastTow_ || s.id == o.towTarget) return;
    Vec3 d = s.position - o.position;
    float along = f.Along(o, s.position);
    if (along < minAlong || along > 140) return;
    float across = f.Across(o, s.position);
    if (std::fabs(across) > f.half - 0.5f) return;
    // The aim is a level ray from hip height: it passes over or under targets on a slope.
    float aimHeight = o.position.y + 0.5f;
    if (aimHeight < s.bottom + 0.2f || aimHeight > s.top - 0.2f) return;
    for (const auto& u : unreachable_)
      if (u.first == s.id && u.second > frame_) return;
    if (Ignored(s.id)) return;
    float turn = std::fabs(WrapDeg(YawOf(d) - roadYaw));
    if (turn > 32) return;
    float score = std::min(along, 110.f) - turn * 1.2f + (s.isBot ? 45.f : 0.f);
    if (s.id == aimed_) score += 10;  // keep a choice once made
    if (!(score > bestScore)) return;
    // The road must still be there all the way to the target.
    for (std::size_t i = 0; i < o.road.size() && i * kStep < along; ++i) {
      Vec3 q = o.position + Flat(d) * (i * kStep / std::max(along, 1.f));
      if (std::fabs(glm::dot(q - o.road[i].centre, Flat(o.road[i].right))) > f.half + 1.f) return;
    }
    bestScore = score;
    best = &s;
  };
  for (const SeenObject& c : o.cars) consider(c);
  for (const SeenObject& b : o.bots) consider(b);
  return best;
}

void Autopilot::Press(const Observation& o, engine::Input& in, float expectedTurn) {
  float w = static_cast<float>(o.screenWidth);
  float k = std::max(o.dragDegreesPerScreen, 1.f);
  // Grip on the side away from the coming turn, so the drag has room to follow it.
  downX_ = std::clamp(w * 0.5f - 0.5f * expectedTurn / k * w, w * 0.25f, w * 0.75f);
  x_ = downX_ + random_.Range(-2.f, 2.f);
  downX_ = x_;
  y_ = o.screenHeight * 0.3f;
  yawAtDown_ = o.yaw;
  liftAt_ = -1;
  in.PointerDown(x_, y_);
  held_ = true;
}

void Autopilot::Release(engine::Input& in) {
  in.PointerUp(x_, y_);
  held_ = false;
}

void Autopilot::Drive(engine::Scene& scene, int screenWidth, int screenHeight,
                      engine::Input& input) {
  Observe(scene, screenWidth, screenHeight, now_, carScratch_);
  Act(now_, input);
}

void Autopilot::NewRace() {
  lastTow_ = nullptr;
  aimed_ = nullptr;
  unreachable_.clear();
  noticed_.clear();
  seenCount_ = 0;
}

void Autopilot::Act(const Observation& now, engine::Input& in) {
  if (model_.reactionFrames <= 0) {
    Decide(now, in);
    return;
  }
  std::size_t slots = static_cast<std::size_t>(model_.reactionFrames) + 1;
  if (seen_.size() < slots) seen_.resize(slots);
  seen_[seenCount_ % slots] = now;
  ++seenCount_;
  if (seenCount_ <= static_cast<std::uint64_t>(model_.reactionFrames)) return;
  // The world reaches the eyes late; where the rider itself is and heads, the hands know at
  // once (a person steers ahead of what the eyes report).
  Observation& o = seen_[(seenCount_ - slots) % slots];
  o.racing = now.racing;
  o.position = now.position;
  o.forward = now.forward;
  o.yaw = now.yaw;
  o.road = now.road;
  Decide(o, in);
}

bool Autopilot::Ignored(const void* id) {
  if (model_.missChance <= 0 || !id) return false;
  auto [it, added] = noticed_.try_emplace(id, true);
  if (added) it->second = hand_.Value() >= model_.missChance;
  return !it->second;
}

bool Autopilot::MayHook(const void* target) {
  if (!model_.limited()) return true;
  if (Ignored(target)) return false;
  if (frame_ - lastHook_ < static_cast<int>(model_.hookIntervalSeconds * 60.f)) return false;
  if (liftAt_ < 0 && model_.lateSeconds > 0) {
    liftAt_ = frame_ + static_cast<int>(hand_.Range(0.f, model_.lateSeconds) * 60.f);
    if (liftAt_ > frame_) return false;
  }
  return liftAt_ <= frame_;
}

// Slow drift of the steering plus, now and then, a jerk of the finger; both grow with speed.
float Autopilot::Wander(float speed) {
  float s = std::clamp(speed / 45.f, 0.f, 1.f);
  float amp = model_.wanderDegrees + (model_.wanderAtSpeed - model_.wanderDegrees) * s;
  constexpr float dt = 1.f / 60.f, tau = 0.6f;
  float g = 0;
  for (int i = 0; i < 4; ++i) g += hand_.Range(-1.f, 1.f);
  g *= 0.8660254f;  // unit variance
  wander_ += -wander_ / tau * dt + amp * std::sqrt(2.f * dt / tau) * g;
  if (frame_ >= slipUntil_) slip_ = 0;
  if (slip_ == 0 && hand_.Value() < model_.slipsPerSecond * s * s * dt) {
    slip_ = (hand_.Value() < 0.5f ? -1.f : 1.f) * model_.slipDegrees * hand_.Range(0.6f, 1.2f);
    slipUntil_ = frame_ + hand_.Range(18, 37);
  }
  return wander_ + slip_;
}

// How fast the rider goes and whether a car has thrown it backwards, from its last two places.
void Autopilot::TrackMotion(const Observation& o) {
  if (havePosition_) {
    Vec3 moved = Flat(o.position - lastPosition_);
    speed_ = glm::length(moved) * 60.f;
    backing_ = glm::dot(moved, Flat(o.forward)) < -0.02f;
  }
  lastPosition_ = o.position;
  havePosition_ = true;
}

bool Autopilot::Decent(const Observation& o, const Frame& f, const SeenObject* s,
                       float minAlong) const {
  if (!s) return false;
  float along = f.Along(o, s->position);
  return along > minAlong && along < 150 && std::fabs(f.Across(o, s->position)) < f.half;
}

// On a tow: swing out beside a car to pass it (or ride into a bot), and let go for a better
// pull, a car in the way or a tow that drifts off the road.
Autopilot::Steer Autopilot::SteerTowed(const Observation& o, const Frame& f,
                                       const SeenObject* highlighted, float targetYaw) {
  Steer out{targetYaw, false};
  ++framesTowed_;
  framesFree_ = 0;
  if (o.towTarget != lastTow_) {
    lastTow_ = o.towTarget;
    framesTowed_ = 0;
    aimed_ = nullptr;
  }
  const SeenObject* tow = Find(o, o.towTarget);
  float towAlong = f.Along(o, o.towPoint);
  if (tow && !tow->isBot) {
    Vec3 cf = engine::SafeNormalize(Flat(tow->forward));
    Vec3 cr = RightOf(cf);
    if (framesTowed_ == 0) {
      float tl = glm::dot(o.towPoint - tow->position, cr);
      float rl = glm::dot(o.position - tow->position, cr);
      side_ = std::fabs(tl) > 0.5f ? engine::Sign(tl) : engine::Sign(rl);
      // Not toward an edge without room to pass.
      float carAcross = f.Across(o, tow->position);
      if (std::fabs(carAcross + side_ * (tow->halfWidth + 1.4f)) > f.half - 0.6f) side_ = -side_;
    }
    // Swing out beside the car: the pull goes half toward the tow point and half where the
    // rider faces, so face out past the car's side until the rider is clear of its back.
    float offset = tow->halfWidth + kRiderRadius + 0.9f;
    float rel = glm::dot(o.position - tow->position, cr) * side_;
    float behind = -glm::dot(o.position - tow->position, cf) - tow->halfLength;
    float need = offset - rel;
    float lean = 6.f;
    if (need > 0)
      lean = engine::pmath::Atan2(need * 2.2f, std::max(behind, 2.f)) * 57.2957795f + 4.f;
    lean = std::clamp(lean, 0.f, 45.f);
    float swingYaw = YawOf(cf) + side_ * lean;
    out.yaw = swingYaw;
    // Still lined up with its back and close: let go and steer round it free.
    if (need > 0.5f && behind < 13.f && behind > -1.f && !highlighted &&
        (f.speed > 30.f || f.half > 9.f))
      out.release = true;
    // Chain: look for the next pull once clear of this car's back.
    const SeenObject* next = ChooseTarget(o, f, true);
    if (next && rel > offset - 0.6f) {
      Vec3 to = next->position - o.position;
      // The ray must not cross the car being passed.
      Vec3 c = tow->position - o.position;
      float t = std::clamp(glm::dot(c, Flat(to)) / std::max(glm::dot(Flat(to), Flat(to)), 1e-3f),
                           0.f, 1.f);
      float miss = glm::length(Flat(c - to * t));
      if (miss > tow->halfWidth + 1.8f) {
        out.yaw = YawOf(to);
        aimed_ = next->id;
      }
    }
  } else {
    // A bot: ride straight into it, the kick lets go. The search still runs: it is where the
    // skill notices (or misses) the targets it passes.
    out.yaw = YawOf(o.towPoint - o.position);
    ChooseTarget(o, f, true);
  }
  if (highlighted && highlighted->id != o.towTarget && Decent(o, f, highlighted, towAlong + 8.f) &&
      !(tow && tow->isBot))
    out.release = true;
  // A car on the way to the tow point: hook it instead of ramming it.
  if (highlighted && highlighted->id != o.towTarget && !highlighted->isBot &&
      Blocking(o, *highlighted, o.towPoint))
    out.release = true;
  // Hanging on a tow that drifts off the road is worse than letting go.
  if (std::fabs(f.lateral) > f.half - 1.0f && towAlong > 6) {
    if (!highlighted) out.release = true;
  }
  return out;
}

// Free: face the best target (passing over one that never lights up), else knock over a bot
// close ahead; lift once a good target is highlighted.
Autopilot::Steer Autopilot::SteerFree(const Observation& o, const Frame& f,
                                      const SeenObject* highlighted, float targetYaw) {
  Steer out{targetYaw, false};
  ++framesFree_;
  framesTowed_ = 0;
  if (framesFree_ > 30) lastTow_ = nullptr;
  const SeenObject* target = ChooseTarget(o, f, false);
  if (target && target->id == aimed_ && !(highlighted && highlighted->id == aimed_) &&
      ++framesAiming_ > 45) {
    // Facing it for long and it never lit up: something is in the way; pick another.
    unreachable_.push_back({aimed_, frame_ + 120});
    framesAiming_ = 0;
    target = ChooseTarget(o, f, false);
  } else if (!target || target->id != aimed_) {
    framesAiming_ = 0;
  }
  if (target) {
    aimed_ = target->id;
    Vec3 lead = target->position + target->forward * (target->isBot ? 0.f : 2.f);
    out.yaw = YawOf(lead - o.position);
  } else {
    aimed_ = nullptr;
    // Nothing to hook: a bot close ahead gets knocked over on the way.
    for (const SeenObject& b : o.bots) {
      float along = f.Along(o, b.position);
      if (along > 2 && along < 30) {
        float across = f.Across(o, b.position);
        if (std::fabs(across - f.lateral) < 5.f && std::fabs(across) < f.half - 1.5f) {
          out.yaw = RoadYaw(o, f, AvoidCars(o, f, across, nullptr));
          break;
        }
      }
    }
  }
  if (highlighted && (highlighted->id == aimed_ || Decent(o, f, highlighted, 15.f)))
    out.release = true;
  return out;
}

// The wanted heading, bounded so the road never runs out from under the rider; thrown
// backwards, face along the road instead.
float Autopilot::KeepOnRoad(const Observation& o, const Frame& f, float targetYaw) const {
  float roadYaw = RoadYaw(o, f, 0);
  if (backing_) {
    // The board runs backwards, so face along the road, turned so that backing carries the
    // rider toward the middle.
    return YawOf(f.here->forward) + std::clamp(f.lateral * 4.f, -25.f, 25.f);
  }
  float maxOff = 45.f;
  if (std::fabs(f.lateral) > f.half - 2.5f) maxOff = 25.f;
  float off = std::clamp(WrapDeg(targetYaw - roadYaw), -maxOff, maxOff);
  if (f.lateral > f.half - 2.f) off = std::min(off, 0.f);
  if (f.lateral < -f.half + 2.f) off = std::max(off, 0.f);
  return roadYaw + off;
}

// The skill's hand on a lift: one that would hook waits for it, one already decided comes at its
// time, and what the last lift did is not seen before a reaction time has passed.
bool Autopilot::HandLifts(const Observation& o, bool release) {
  if (!model_.limited()) return release;
  if (release && o.highlighted && !MayHook(o.highlighted)) release = false;
  if (liftAt_ >= 0 && frame_ >= liftAt_) release = true;
  if (frame_ - lastLift_ <= model_.reactionFrames) release = false;
  if (release) {
    if (o.highlighted || liftAt_ >= 0) lastHook_ = frame_;
    lastLift_ = frame_;
    liftAt_ = -1;
  }
  return release;
}

void Autopilot::Decide(const Observation& o, engine::Input& in) {
  float w = static_cast<float>(o.screenWidth);
  if (!o.racing || o.road.empty()) {
    if (held_) Release(in);
    havePosition_ = false;
    return;
  }
  TrackMotion(o);

  ++frame_;
  unreachable_.erase(std::remove_if(unreachable_.begin(), unreachable_.end(),
                                    [&](const auto& u) { return u.second <= frame_; }),
                     unreachable_.end());
  Frame f;
  f.here = &o.road.front();
  f.half = o.roadWidth * 0.5f;
  f.lateral = glm::dot(o.position - f.here->centre, Flat(f.here->right));
  f.speed = speed_;

  std::size_t far = std::min<std::size_t>(o.road.size() - 1, 12);
  float expectedTurn = WrapDeg(YawOf(o.road[far].centre - o.position) - o.yaw);
  if (!held_) {
    Press(o, in, expectedTurn);
    return;
  }

  // Along the road, clear of the cars, unless a tow or a target says otherwise.
  float cruiseYaw =
      RoadYaw(o, f, AvoidCars(o, f, std::clamp(f.lateral, -f.half + 2.f, f.half - 2.f), nullptr));
  const SeenObject* highlighted = Find(o, o.highlighted);
  Steer steer =
      o.towed ? SteerTowed(o, f, highlighted, cruiseYaw) : SteerFree(o, f, highlighted, cruiseYaw);
  float targetYaw = KeepOnRoad(o, f, steer.yaw);
  if (model_.wanderAtSpeed > 0) targetYaw += Wander(f.speed);

  // Drag so the rider's heading settles on the wanted yaw.
  float k = std::max(o.dragDegreesPerScreen, 1.f);
  float want = downX_ + WrapDeg(targetYaw - yawAtDown_) / k * w;
  bool stretched = want < 0 || want > w;
  x_ = std::clamp(want, 0.f, w);

  bool release = steer.release;
  if (!release && stretched) {
    // Out of room on the screen: take the finger off and put it down again, when that is safe.
    if (!o.towed && (!highlighted || Decent(o, f, highlighted, 10.f))) release = true;
  }
  if (HandLifts(o, release)) {
    Release(in);
    return;
  }
  in.PointerMove(x_, y_);
}

}  // namespace autopilot
