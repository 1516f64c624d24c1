/*
 * Steers a bot each frame in Update while routines decide where it goes. Detached, it heads for
 * targetPoint, which SamplePosition picks and UpdateDirection keeps aiming at, and CarSearch looks
 * for a tow. A find sets state to Attached: both loops end, Update follows attachPoint and starts
 * DeattachRoutine countdowns, and the first to run out calls Deattach, which starts the loops
 * again. Kick ends this cycle by throwing board and rider off as physics bodies and switching the
 * bot object off.
 */
#include "game/bots/ai.h"

#include <algorithm>
#include <limits>

#include "engine/game_object.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "game/hook/hook.h"
#include "game/race/game_manager.h"
#include "game/traffic/car.h"
#include "physics/rigidbody.h"
#include "physics/world.h"

namespace game {

using engine::Vec3;

namespace {
// Drops the height, so a heading made from the result stays level.
Vec3 Flat(Vec3 v) {
  return Vec3(v.x, 0, v.z);
}
}  // namespace

void AI::Start() {
  searchFound_.reserve(64);
  searchCandidates_.reserve(64);
  GameManager& gm = GameManager::Instance();
  spline = gm.spline;
  splineWith = gm.splineWidth;
  // Turns the sampling distances into shares of the spline: 60 and 100 over a splineWith of 2000
  // give 0.03 and 0.05. This must precede SamplePosition, which draws from range.
  if (splineWith > 0)
    range = {minMaxSamplePosition.x / splineWith, minMaxSamplePosition.y / splineWith};
  SamplePosition();
  if (character) character->SetBool("Slow", false);
  StartRoutine(UpdateDirection());
  StartRoutine(CarSearch());
  StartRoutine(CheckPosition());
  gameRunning = true;
  gm.onGameOver.AddListener(*this, [this](bool win) { OnGameOver(win); });
  if (bodyRend) currentMaterial = bodyRend->material();
}

// Projects the bot onto the spline, steps ahead by a random share and shifts the point sideways in
// the sample's own frame. The step stops at 1.0, the spline's end. Without a spline the old target
// and heading stay.
void AI::SamplePosition() {
  if (!spline) return;
  double p = spline->Project(transform().position(), 0.0, 1.0).percent;
  double next = p + static_cast<double>(random().Range(range.x, range.y));
  if (next > 1.0) next = 1.0;
  spline::Sample s = spline->Evaluate(next);
  float w = random().Range(-roadSampleWidth, roadSampleWidth);
  targetPoint = s.position + s.rotation * Vec3(w, 0, 0);
  forward = engine::SafeNormalize(Flat(targetPoint - transform().position()));
}

void AI::Update() {
  if (!gameRunning) return;
  float dt = time().deltaTime;
  Vec3 pos = transform().position();
  const engine::GameObject* point = state == State::Detached ? nullptr : attachPoint.get();
  if (!point) {
    // Borrowing the target's height makes this a horizontal distance, so a bot riding above or
    // below the road point can still reach it.
    Vec3 q(pos.x, targetPoint.y, pos.z);
    if (glm::distance(q, targetPoint) < pointChangeDistance) SamplePosition();
    move = forward * speed * dt;
    // minMaxSpeed.x is the cruising speed of a free bot: speed left over from a tow bleeds off
    // towards it, then hovers around it.
    if (speed < minMaxSpeed.x) {
      speed += acceleration * dt;
    } else {
      speed -= decceleration * dt;
    }
  } else {
    Vec3 d = engine::SafeNormalize(point->transform().position() - pos);
    forward = engine::AngleAxis(attachedForwardAngle, engine::kUp) * d;
    move = engine::Lerp(d, transform().forward(), attachedDirectionLerp) * speed * dt;
    CheckSurpassed();
    StartRoutine(DeattachRoutine());
    speed += acceleration * dt;
    if (speed > minMaxSpeed.y) speed = minMaxSpeed.y;
  }
  Vec3 facing = engine::Lerp(transform().forward(), forward, 0.05f);
  // A facing of almost no length gives no direction to turn to, so the rotation is left alone.
  if (glm::length(facing) > 1e-6f) transform().SetForward(facing);
  Move();
}

// Runs only while detached, ending at the first wake in another state; Deattach starts a new one.
// A target already behind the bot is replaced, otherwise the heading is corrected for any drift
// since the last look.
engine::Routine AI::UpdateDirection() {
  for (;;) {
    if (state != State::Detached) co_return;
    if (spline) {
      double mine = spline->Project(transform().position(), 0.0, 1.0).percent;
      double target = spline->Project(targetPoint, 0.0, 1.0).percent;
      if (mine > target) {
        SamplePosition();
      } else {
        forward = engine::SafeNormalize(Flat(targetPoint - transform().position()));
      }
    }
    co_await engine::Seconds{updateDirectionInterval};
  }
}

// The delay is drawn once, but runs only after the bot has come within deattachDistance of its tow
// point, and moving away again does not stop it. With t = 0.1 and frames of 0.04 s, t goes 0.06,
// 0.02, -0.02, and the frame after that lets go.
engine::Routine AI::DeattachRoutine() {
  float t = random().Range(carDetachInterval.x, carDetachInterval.y);
  bool deattachingCountdown = false;
  bool resumed = false;
  for (;;) {
    if (state != State::Attached) co_return;
    if (deattachingCountdown) {
      if (t <= 0) {
        Deattach();
        co_return;
      }
      t -= time().deltaTime;
    } else if (const engine::GameObject* point = attachPoint.get();
               point && glm::distance(transform().position(), point->transform().position()) <
                            deattachDistance) {
      deattachingCountdown = true;
    }
    if (resumed && OutrunByEarlierRelease(t, deattachingCountdown)) co_return;
    resumed = true;
    co_await engine::NextFrame{};
  }
}

// Every attached frame starts a release countdown, and they all resume each frame in the order
// they were started, seeing the same distance. One whose countdown cannot end before an earlier
// one's (it counts, or will start counting in the same frame, from no less) can never be the one
// that lets go: the earlier one lets go first and ends them all. Dropping it changes nothing but
// the frame's work, which otherwise grows with every frame of the tow.
bool AI::OutrunByEarlierRelease(float t, bool counting) {
  const std::int64_t frame = time().frameCount;
  // The first countdown resumed in a frame clears the minima, so it has nothing to lose against
  // and is kept.
  if (frame != releasePassFrame_) {
    releasePassFrame_ = frame;
    earliestCounting_ = earliestAny_ = std::numeric_limits<float>::infinity();
  }
  // A counting routine is measured only against others that count, since a waiting one has no
  // known end. With 0.3 still waiting, a counting 0.5 stays; with 0.3 counting, a waiting 0.5 is
  // dropped. Ties go to the earlier one.
  if (t >= (counting ? earliestCounting_ : earliestAny_)) return true;
  earliestAny_ = std::min(earliestAny_, t);
  if (counting) earliestCounting_ = std::min(earliestCounting_, t);
  return false;
}

// The sign is opposite to the car body's local x: a draw of 20 with the body at x = 3 gives -20.
float AI::TowSideAngle() {
  float a = random().Range(minMaxCarRelativeAngle.x, minMaxCarRelativeAngle.y);
  float lane = 0;
  if (activeHookable && activeHookable->car && activeHookable->car->carBody)
    lane = activeHookable->car->carBody->transform().localPosition().x;
  return -(a * engine::Sign(lane));
}

// Waits a random interval before each search, the first included, and ends once a car is hooked.
// The shared buffers are filled and used up between two waits, so no search relies on their
// contents after a pause.
engine::Routine AI::CarSearch() {
  bool carFound = false;
  co_await engine::Seconds{random().Range(carSearchInterval.x, carSearchInterval.y)};
  for (;;) {
    physics::OverlapBox(scene(), transform().TransformPoint(carSearchBoxOffset), carSearchBoxSize,
                        transform().rotation(), hookableMask, searchFound_);
    // Only hook points of cars can tow a bot; anything else in the box is passed over.
    std::vector<Hookable*>& candidates = searchCandidates_;
    candidates.clear();
    for (physics::Collider* c : searchFound_)
      if (auto* h = c->gameObject().GetComponent<Hookable>();
          h && h->car && !h->attachPoints.empty())
        candidates.push_back(h);
    if (!candidates.empty()) {
      Hookable* h = candidates[static_cast<std::size_t>(
          random().Range(0, static_cast<int>(candidates.size())))];
      activeHookable = engine::Ref<Hookable>(h);
      attachPoint = engine::Ref<engine::GameObject>(h->GetRandomPoint());
      carFound = true;
      state = State::Attached;
      // Needs activeHookable set above, because the angle depends on that car's lane.
      attachedForwardAngle = TowSideAngle();
      if (hook && attachPoint) hook->Attach(*attachPoint);
      ++GameManager::Instance().stats.attaches.bots;
    }
    if (carFound) co_return;
    co_await engine::Seconds{random().Range(carSearchInterval.x, carSearchInterval.y)};
  }
}

// The base call comes before the restarts because UpdateDirection quits at once unless state is
// Detached.
void AI::Deattach() {
  SamplePosition();
  PlayerBase::Deattach();
  StartRoutine(UpdateDirection());
  StartRoutine(CarSearch());
}

// A hit changes the bot's course: a free bot picks a new road point, a towed one draws a new side
// angle.
void AI::OnCarHit(physics::Collider& c) {
  if (state != State::Attached) {
    SamplePosition();
  } else {
    attachedForwardAngle = TowSideAngle();
  }
  PlayerBase::OnCarHit(c);
}

void AI::OnGameOver(bool) {
  gameRunning = false;
  StopAllRoutines();
}

// currentMaterial is read from bodyRend in Start, so a later call here does not change what
// OnDeselect restores.
void AI::SetUp(const engine::MaterialRef& material) {
  for (auto& r : materialSwapRenderers)
    if (r) r->SetMaterial(material);
}

// Works once per bot, as alive is cleared at the end. Board and rider leave their parents with
// their world pose kept, so they can fly on their own when the bot object is switched off.
void AI::Kick(Vec3 kickForward, float playerSpeed, float minSpeed, float maxSpeed) {
  if (!alive) return;
  if (state == State::Attached) Deattach();
  if (board) board->transform().SetParent(nullptr, true);
  float lo = minMaxPlayerHitForce.x, hi = minMaxPlayerHitForce.y;
  // The clamp holds the force between 1500 and 2000 by default, even for a player speed outside
  // minSpeed to maxSpeed.
  float f = glm::clamp(GameManager::Remap(playerSpeed, minSpeed, maxSpeed, lo, hi), lo, hi);

  auto direction = [&] {
    float a = random().Range(minMaxPlayerHitAngle.x, minMaxPlayerHitAngle.y);
    float b = random().Range(-maxPlayerHitDirectionAngleShift, maxPlayerHitDirectionAngleShift);
    return engine::Euler(-a, b, 0) * kickForward;
  };
  // Drawn before the board is checked, so a missing board does not change how many random numbers
  // are used here. The rider draws a separate direction below and parts from the board.
  Vec3 d1 = direction();
  Vec3 signs = DrawSpinSigns();
  if (board) {
    EnableCollider(board->gameObject());
    // After the game is over the board gets no body and stays put, while the rider is still
    // thrown.
    if (gameRunning) {
      auto& body = board->gameObject().AddComponent<physics::Rigidbody>();
      body.AddTorque(signs, physics::ForceMode::Force);
      body.AddForce(d1 * f * 1.1f, physics::ForceMode::Force);
    } else if (character) {
      character->applyRootMotion = false;
    }
  } else if (!gameRunning && character) {
    character->applyRootMotion = false;
  }
  if (character) {
    character->transform().SetParent(nullptr, true);
    auto& body = character->gameObject().AddComponent<physics::Rigidbody>();
    Vec3 d2 = direction();
    body.AddForce(d2 * f, physics::ForceMode::Force);
    EnableCollider(character->gameObject());
    character->SetTrigger("Fall");
  }
  gameObject().SetActive(false);
  if (hook) hook->Stow();
  alive = false;
}

void AI::OnSelect() {
  ChangeMaterial(materialSelect);
}
void AI::OnDeselect() {
  ChangeMaterial(currentMaterial);
}

void AI::ChangeMaterial(const engine::MaterialRef& newMat) {
  if (bodyRend) bodyRend->SetMaterial(newMat);
}

std::size_t AI::liveRoutines() const {
  return scene().routines().CountFor(this);
}

}  // namespace game
