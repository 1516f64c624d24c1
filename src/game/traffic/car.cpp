#include "game/traffic/car.h"

#include "engine/game_object.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "engine/services.h"
#include "engine/time.h"
#include "game/bots/ai.h"
#include "game/hook/vibration_manager.h"
#include "game/race/game_manager.h"

namespace game {

namespace {

// The riders a leaving car looks through, one buffer for every car (cars leave one at a time,
// and a rider letting go makes no car leave); the cars make room for them when placed.
std::vector<PlayerBase*>& LeavingRiders() {
  static std::vector<PlayerBase*> riders;
  return riders;
}

}  // namespace

void Car::Init(spline::RoadSpline* spline, float sample, float lanePos) {
  GameManager& gm = GameManager::Instance();
  LeavingRiders().reserve(256);
  if (follower) follower->SetSpline(spline);
  if (carBody) {
    carBody->transform().SetLocalPosition({lanePos, 0, 0});
    carBody->transform().SetLocalScale(carBody->transform().localScale() * gm.carScale);
  }
  if (follower) {
    follower->SetStartPercent(sample);
    follower->SetFollowSpeed(0);
    follower->SetWakeDistance(kWakeDistance);
    follower->ResumeOnChange(*this);
  }
  if (!carBodyLODsRenderer.empty() && carBodyLODsRenderer[0])
    carBodyCurrentMaterial = carBodyLODsRenderer[0]->material();
  gm.onGameStart.AddListener(*this, [this] { OnGameStart(); });
  gm.onGameOver.AddListener(*this, [this](bool win) { OnGameOver(win); });
}

void Car::OnGameStart() {
  if (follower) follower->SetFollowSpeed(speed);
}

void Car::OnGameOver(bool) {
  if (follower) follower->SetFollow(false);
}

void Car::Update() {
  // The follower waits at the road's end; from there the car drives on straight by itself.
  // Until then the car has nothing to do and leaves the frame walk: its follower brings it back
  // when it reaches the end or its following changes.
  spline::SplineFollower* f = follower.get();
  if (!f || !f->follow() || f->followSpeed() <= 0 || f->percent() < 1.0) {
    if (f) f->ResumeOnChange(*this);
    scene().PauseUpdate(*this);
    return;
  }
  spline::RoadSpline* road = f->spline();
  if (!road || !road->get()) return;
  float step = f->followSpeed() * time().deltaTime;
  pastEnd_ += step;
  spline::Sample end = road->Evaluate(1.0);
  transform().SetPosition(end.position + end.forward() * pastEnd_);
  if (pastEnd_ >= runOut) LeaveRace();
}

void Car::LeaveRace() {
  // Riders towed by it let go first, so no hook is left on a car that has gone.
  std::vector<PlayerBase*>& riders = LeavingRiders();
  scene().FindObjectsOfType(riders);
  for (PlayerBase* rider : riders)
    if (rider->state == PlayerBase::State::Attached && rider->activeHookable &&
        rider->activeHookable->car.get() == this)
      rider->Deattach();
  gameObject().SetActive(false);
}

void Car::OnSelect() {
  ChangeMaterial(carSelectMaterial);
}

void Car::OnDeselect() {
  ChangeMaterial(carBodyCurrentMaterial);
}

void Car::ChangeMaterial(const engine::MaterialRef& newMat) {
  engine::Log* log = services().log;
  const bool logging = log && log->Listening();
  for (auto& r : carBodyLODsRenderer) {
    if (!r) continue;
    if (logging)
      log->Write("Car " + gameObject().name() + ": renderer " + r->gameObject().name() +
                 " takes material " + (newMat ? newMat->name : std::string("none")));
    r->SetMaterial(newMat);
  }
}

engine::GameObject* Hookable::GetRandomPoint() {
  if (attachPoints.empty()) return nullptr;
  return attachPoints[random().Range(0, static_cast<int>(attachPoints.size()))].get();
}

void Hookable::Select() {
  VibrationManager::Vibrate(VibrationManager::kHeavyImpact, true);
  if (car) car->OnSelect();
  if (ai) ai->OnSelect();
}

void Hookable::Deselect() {
  if (car) car->OnDeselect();
  if (ai) ai->OnDeselect();
}

}  // namespace game
