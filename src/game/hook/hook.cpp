#include "game/hook/hook.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/random.h"
#include "engine/time.h"
#include "game/hook/vibration_manager.h"

namespace game {

void Hook::OnCreate() {
  lineTube = engine::Ref<engine::TubeRenderer>(gameObject().GetComponent<engine::TubeRenderer>());
  if (lineTube) lineTube->SetEnabled(false);
  // The line's animation sets this many points every frame it runs.
  const auto animated = static_cast<std::size_t>(std::max(0, animationPointsCount) + 2);
  drawPoints_.reserve(animated);
  if (lineTube) lineTube->ReservePoints(animated);
  startRotation = transform().localRotation();
}

void Hook::LateUpdate() {
  if (!isAttached || animationRunning || !lineTube || !hookEnd) return;
  lineTube->SetPoints({transform().position(), hookEnd->transform().position()});
  lineTube->Rebuild();
}

void Hook::Attach(engine::GameObject& target) {
  StopAllRoutines();
  StartRoutine(HookRoutine(engine::Ref<engine::GameObject>(&target)));
}

void Hook::Detach() {
  StopAllRoutines();
  StartRoutine(DetachRoutine());
}

void Hook::Stow() {
  StopAllRoutines();
  if (hookEnd) {
    hookEnd->transform().SetParent(&transform(), false);
    hookEnd->transform().SetLocalPosition(engine::Vec3(0));
    hookEnd->transform().SetLocalRotation(engine::Identity());
  }
  if (lineTube) lineTube->SetEnabled(false);
}

void Hook::LookAtEnd() {
  transform().SetRotation(
      engine::LookRotation(hookEnd->transform().position() - transform().position(), engine::kUp));
}

engine::Routine Hook::HookRoutine(engine::Ref<engine::GameObject> target) {
  if (!hookEnd || !target) co_return;
  engine::Transform& end = hookEnd->transform();
  isAttached = true;
  float t = 0;
  end.SetParent(&target->transform(), true);
  engine::Vec3 start = end.localPosition();
  end.SetLocalRotation(engine::Identity());
  if (lineTube) lineTube->SetEnabled(true);
  animationRunning = true;
  float dir = random().Value() > 0.5f ? -1.f : 1.f;

  while (t < 1.f) {
    LookAtEnd();
    end.SetLocalPosition(engine::Lerp(start, engine::Vec3(0), t));
    t += time().deltaTime / hookSpringTime;
    DrawPoints(t, dir);
    co_await engine::NextFrame{};
  }
  end.SetLocalPosition(engine::Vec3(0));
  t = 1.f;
  do {
    LookAtEnd();
    DrawPoints(t, dir);
    t -= time().deltaTime / hookSpringTime;
    co_await engine::NextFrame{};
  } while (t > -0.3f);
  t = -0.3f;
  while (t < 0.f) {
    LookAtEnd();
    DrawPoints(t, dir);
    t += time().deltaTime / hookSpringTime;
    co_await engine::NextFrame{};
  }
  animationRunning = false;
  if (isPlayer) VibrationManager::Vibrate(VibrationManager::kHeavyImpact, true);
}

void Hook::DrawPoints(float amp, float dir) {
  if (!hookEnd) return;
  int n = animationPointsCount + 2;
  std::vector<engine::Vec3>& points = drawPoints_;
  points.clear();
  engine::Vec3 from = transform().position();
  engine::Vec3 to = hookEnd->transform().position();
  for (int i = 0; i < n; ++i) {
    float share = static_cast<float>(i) / static_cast<float>(n);
    engine::Vec3 local = transform().InverseTransformPoint(from + (to - from) * share);
    float along = animationPointsCount > 0
                      ? static_cast<float>(i) / static_cast<float>(animationPointsCount)
                      : 0.f;
    float bulge = curve ? curve->Evaluate(along) : 0.f;
    local.x = bulge * attachSpringWidth * amp * dir;
    points.push_back(transform().TransformPoint(local));
  }
  if (lineTube) {
    lineTube->SetPoints(points);
    lineTube->Rebuild();
  }
  if (isPlayer) VibrationManager::Vibrate(VibrationManager::kLightImpact, true);
}

engine::Routine Hook::DetachRoutine() {
  if (!hookEnd) co_return;
  engine::Transform& end = hookEnd->transform();
  transform().SetLocalRotation(startRotation);
  engine::Quat savedRotation = end.rotation();
  engine::Vec3 savedPosition = end.position();
  float t = 0;
  do {
    end.SetPosition(engine::Lerp(savedPosition, transform().position(), t));
    t += time().deltaTime / detachAnimationTime;
    end.SetRotation(engine::LerpRotation(savedRotation, transform().rotation(), t));
    if (isPlayer) VibrationManager::Vibrate(VibrationManager::kLightImpact, true);
    co_await engine::NextFrame{};
  } while (t < 1.f);
  if (isPlayer) VibrationManager::Vibrate(VibrationManager::kHeavyImpact, true);
  end.SetParent(&transform(), true);
  if (lineTube) lineTube->SetEnabled(false);
  end.SetLocalPosition(engine::Vec3(0));
}

}  // namespace game
