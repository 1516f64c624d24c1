/*
 * Plays the race through the pointer alone. Observe copies the rider, the road and nearby targets
 * out of the scene, and Act turns that snapshot into at most one press, drag or lift a call. The
 * finger's position, the regrip wait and the last tow persist between calls, so Act expects one
 * call a frame. Lifting is both how it hooks or lets go and how it regains room to drag.
 */
#include "platform/headless/autopilot.h"

#include <algorithm>
#include <cmath>

#include "engine/game_object.h"
#include "game/bots/ai.h"
#include "game/bots/bot_manager.h"
#include "game/race/game_manager.h"
#include "game/riders/markers.h"
#include "game/riders/player_controller.h"
#include "game/traffic/car.h"
#include "game/traffic/vehicle_manager.h"

namespace headless {

using engine::Vec3;

namespace {
// Degrees around the vertical axis: 0 along +z, 90 along +x.
float YawOf(Vec3 v) { return std::atan2(v.x, v.z) * 57.2957795f; }
// Brings a difference of two yaws into -180..180, so 350 - 10 = 340 becomes a turn of -20.
float WrapDeg(float a) {
  while (a > 180) a -= 360;
  while (a < -180) a += 360;
  return a;
}
}  // namespace

Observation Observe(engine::Scene& scene, int screenWidth, int screenHeight) {
  Observation o;
  o.screenWidth = screenWidth;
  o.screenHeight = screenHeight;
  auto* gm = scene.FindObjectOfType<game::GameManager>();
  // The early return leaves racing false and the road empty, on which Act lifts a held finger and
  // does nothing else.
  if (!gm || !gm->player || !gm->spline) return o;
  game::PlayerController& p = *gm->player;
  o.racing = p.gameRunning && p.alive && p.gameObject().activeInHierarchy();
  o.position = p.transform().position();
  o.forward = p.transform().forward();
  o.yaw = YawOf(o.forward);
  o.towed = p.state == game::PlayerBase::State::Attached && p.attachPoint;
  if (o.towed) {
    o.towPoint = p.attachPoint->transform().position();
    o.towTarget = p.activeHookable.get();
  }
  if (auto* hl = scene.FindObjectOfType<game::AimHighlight>())
    if (hl->aimHighlight && hl->aimHighlight->activeSelf() && hl->aimHighlight->transform().parent())
      o.highlighted = &hl->aimHighlight->transform().parent()->gameObject();
  if (gm->vehicleManager) o.roadWidth = gm->vehicleManager->roadWidth;

  const float seeing = 220.f;
  for (game::Car* car : scene.FindObjectsOfType<game::Car>()) {
    if (!car->carBody) continue;
    Vec3 pos = car->carBody->transform().position();
    if (glm::distance(pos, o.position) > seeing) continue;
    SeenObject s;
    s.position = pos;
    s.forward = car->transform().forward();
    // The Hookable serves as the id where there is one, so that ids can be compared with the tow
    // target and with what is highlighted.
    auto* h = car->carBody->GetComponentInChildren<game::Hookable>();
    s.id = h ? static_cast<const void*>(h) : static_cast<const void*>(car);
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
      auto* h = bot->gameObject().GetComponentInChildren<game::Hookable>();
      s.id = h ? static_cast<const void*>(h) : static_cast<const void*>(bot.get());
      s.isBot = true;
      o.bots.push_back(s);
    }

  const spline::RoadSpline& road = *gm->spline;
  double length = road.length();
  double p0 = road.Project(o.position).percent;
  // Up to 51 points, reaching 250 units ahead. On a road 1000 long each step adds 0.005; near the
  // end the fraction is capped at 1, and that last point is added once. A road without length
  // gives no points, which also avoids the division by zero.
  for (int i = 0; i <= 50 && length > 0; ++i) {
    double pct = std::min(1.0, p0 + i * 5.0 / length);
    spline::Sample s = road.Evaluate(pct);
    o.road.push_back({s.position, s.forward(), s.right()});
    if (pct >= 1.0) break;
  }
  return o;
}

const SeenObject* Autopilot::ChooseTarget(const Observation& o) const {
  if (o.road.empty()) return nullptr;
  const RoadPoint& here = o.road.front();
  const SeenObject* best = nullptr;
  float bestScore = 1e9f;
  // The lowest score wins, and the ideal is 70 units ahead with no turn. A car 80 ahead and 5
  // degrees off scores 10 + 10 = 20 and loses to a bot straight ahead at 70, which scores its bias
  // of 15.
  auto consider = [&](const SeenObject& s, float bias) {
    if (s.id == lastTow_ || s.id == o.towTarget) return;
    Vec3 d = s.position - o.position;
    float ahead = glm::dot(d, here.forward);
    float lateral = glm::dot(s.position - here.centre, here.right);
    if (ahead < 25 || ahead > 140) return;
    if (std::fabs(lateral) > o.roadWidth * 0.5f) return;
    // Far enough to be worth the tow, not so far that the road bends away in between.
    float turn = std::fabs(WrapDeg(YawOf(d) - YawOf(here.forward)));
    if (turn > 35) return;
    float score = std::fabs(ahead - 70) + turn * 2 + bias;
    if (score < bestScore) {
      bestScore = score;
      best = &s;
    }
  };
  for (const SeenObject& c : o.cars) consider(c, 0);
  for (const SeenObject& b : o.bots) consider(b, 15);
  return best;
}

// The push adds up over calls: a lasting error of 10 degrees drags the finger 9 pixels further
// each time, until it meets the screen's edge.
float Autopilot::SteerTowards(const Observation& o, float targetYaw) {
  float error = WrapDeg(targetYaw - o.yaw);
  // Drag right to turn right; a gentle proportional push the rider's easing smooths out.
  x_ = std::clamp(x_ + error * 0.9f, 0.f, static_cast<float>(o.screenWidth));
  return error;
}

void Autopilot::Act(const Observation& o, engine::Input& in) {
  float w = static_cast<float>(o.screenWidth);
  if (!o.racing || o.road.empty()) {
    if (held_) {
      in.PointerUp(x_, y_);
      held_ = false;
    }
    return;
  }
  if (!held_) {
    // A lift during the race sets this to 1, so one whole call passes without a finger before the
    // next press.
    if (regripCooldown_ > 0) {
      --regripCooldown_;
      return;
    }
    x_ = w * 0.5f + random_.Range(-20.f, 20.f);
    y_ = o.screenHeight * 0.3f;
    in.PointerDown(x_, y_);
    held_ = true;
    return;
  }

  const RoadPoint& here = o.road.front();
  float halfWidth = o.roadWidth * 0.5f;
  float lateral = glm::dot(o.position - here.centre, here.right);
  // Index 4 is the road point 20 units ahead, or the last point when less road is left.
  std::size_t ahead = std::min<std::size_t>(o.road.size() - 1, 4);
  Vec3 look = o.road[ahead].centre - o.position;
  // Back toward the middle when drifting to the edge.
  look -= here.right * (lateral * 0.6f);
  float roadYaw = YawOf(look);

  bool release = false;
  float targetYaw = roadYaw;
  if (o.towed) {
    ++framesTowed_;
    lastTow_ = o.towTarget;
    // Swing out beside the tow and pass it; the tow lets go once the rider is past the point.
    Vec3 side = here.right * preferredSide_;
    Vec3 aim = o.towPoint + side * 4.f + here.forward * 4.f - o.position;
    targetYaw = YawOf(aim);
    float towDistance = glm::distance(o.towPoint, o.position);
    // On a road 20 wide this lets go once the rider is more than 8.5 from the middle.
    if (std::fabs(lateral) > halfWidth - 1.5f) release = true;
    // Chain the next tow when it is already lined up.
    if (o.highlighted && towDistance < 15) release = true;
    if (framesTowed_ > 60 * 8) release = true;
  } else {
    framesTowed_ = 0;
    if (const SeenObject* target = ChooseTarget(o)) {
      targetYaw = YawOf(target->position - o.position);
      // Hook what is highlighted once it is the target we want.
      if (o.highlighted) {
        const auto* hl = static_cast<const engine::GameObject*>(o.highlighted);
        auto* hook = hl->GetComponent<game::Hookable>();
        // A highlight on anything but the chosen target causes no lift; the rider keeps turning
        // toward its choice.
        if (hook == target->id) {
          release = true;
          float lat = glm::dot(target->position - here.centre, here.right);
          // Plans to pass the tow on the side nearer the road's middle: a target right of the
          // centre gives -1, the left. Within 1 unit of the centre the side is drawn at random.
          preferredSide_ = lat > 0 ? -1.f : 1.f;
          if (std::fabs(lat) < 1.f) preferredSide_ = random_.Value() > 0.5f ? 1.f : -1.f;
        }
      }
    }
    // Keep off the cars just ahead.
    for (const SeenObject& c : o.cars) {
      Vec3 d = c.position - o.position;
      float along = glm::dot(d, here.forward);
      float across = glm::dot(d, here.right);
      if (along > 0 && along < 18 && std::fabs(across) < 3.5f) {
        float dodge = across > 0 ? -1.f : 1.f;
        // The dodge turns the other way when it would end too near the edge. With a half width of
        // 10 and the rider at -6, dodging left would reach -10, past the limit of 9, so it goes
        // right.
        if (std::fabs(lateral + dodge * 4) > halfWidth - 1) dodge = -dodge;
        targetYaw = YawOf(here.forward * 10.f + here.right * dodge * 5.f);
      }
    }
  }
  // Never steer off the road.
  float maxOff = 40.f;
  // The difference is wrapped before it is clamped. For a road yaw of 170 and a target of -130,
  // -300 wraps to 60 and is cut to 40; the resulting 210 is wrapped again in SteerTowards.
  targetYaw = roadYaw + std::clamp(WrapDeg(targetYaw - roadYaw), -maxOff, maxOff);
  SteerTowards(o, targetYaw);

  // Close to a side there is no room left to drag, so the finger lifts and later presses again
  // near the middle. With something highlighted this waits, because the lift would shoot the hook.
  bool stretched = x_ <= w * 0.08f || x_ >= w * 0.92f;
  if (release || (stretched && !o.highlighted)) {
    in.PointerUp(x_, y_);
    held_ = false;
    regripCooldown_ = 1;
    return;
  }
  in.PointerMove(x_, y_);
}

}  // namespace headless
