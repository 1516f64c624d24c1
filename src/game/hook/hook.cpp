#include "game/hook/hook.h"

#include <algorithm>
#include <cmath>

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
  bulges_.reserve(animated);
  sideways_.reserve(animated);
  scratch_.Reserve(animated);
  sprung_.hook = this;
  sprung_.sideways.reserve(animated);
  sprung_.scratch.Reserve(animated);
  if (lineTube) lineTube->ReservePoints(animated);
  startRotation = transform().localRotation();
}

void Hook::LateUpdate() {
  if (!isAttached || animationRunning) return;
  engine::TubeRenderer* tube = lineTube.get();
  // A stowed line draws nothing, and the next throw of the hook draws it anew.
  if (!tube || !tube->enabled()) return;
  const engine::GameObject* end = hookEnd.get();
  if (!end) return;
  tube->SetPoints({transform().position(), end->transform().position()});
  tube->Rebuild();
}

void Hook::Attach(engine::GameObject& target) {
  StopAllRoutines();
  StartRoutine(HookRoutine(engine::Ref<engine::GameObject>(&target)));
}

void Hook::Detach() {
  // A release during the spring freezes the line as it was last drawn: the tube keeps it.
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
    DrawSprungLine(t, dir);
    co_await engine::NextFrame{};
  }
  end.SetLocalPosition(engine::Vec3(0));
  t = 1.f;
  do {
    LookAtEnd();
    DrawSprungLine(t, dir);
    t -= time().deltaTime / hookSpringTime;
    co_await engine::NextFrame{};
  } while (t > -0.3f);
  t = -0.3f;
  while (t < 0.f) {
    LookAtEnd();
    DrawSprungLine(t, dir);
    t += time().deltaTime / hookSpringTime;
    co_await engine::NextFrame{};
  }
  animationRunning = false;  // straight from now on, drawn in the late update
  if (isPlayer) VibrationManager::Vibrate(VibrationManager::kHeavyImpact, true);
}

void Hook::DrawPoints(float amp, float dir) {
  if (!hookEnd) return;
  ReadBulges();
  DrawLine(LineChain(transform()), transform().position(), hookEnd->transform().position(), amp,
           dir);
  if (isPlayer) VibrationManager::Vibrate(VibrationManager::kLightImpact, true);
}

void Hook::DrawLine(const LineChain& chain, engine::Vec3 from, engine::Vec3 to, float amp,
                    float dir) {
  // Each point of the straight line into the hook's space, pushed sideways by the curve's bulge
  // there, and back.
  Sideways(amp, dir, sideways_);
  std::vector<engine::Vec3>& points = drawPoints_;
  chain.MapLine(from, to, sideways_, scratch_, points);
  if (lineTube) {
    lineTube->SetPoints(points);
    lineTube->Rebuild();
  }
}

void Hook::Sideways(float amp, float dir, std::vector<float>& out) const {
  const std::size_t n = static_cast<std::size_t>(std::max(0, animationPointsCount + 2));
  out.clear();
  for (std::size_t i = 0; i < n; ++i) out.push_back(bulges_[i] * attachSpringWidth * amp * dir);
}

void Hook::SprungLine::Fill(std::vector<engine::Vec3>& out) const {
  hook->Sideways(amp, dir, sideways);
  chain.MapLine(from, to, sideways, scratch, out);
}

void Hook::ReadBulges() {
  // The bulge along the line depends only on the curve and the point count: read it once.
  const int n = animationPointsCount + 2;
  if (curve == bulgeCurve_ && bulges_.size() == static_cast<std::size_t>(std::max(0, n))) return;
  bulgeCurve_ = curve;
  bulges_.clear();
  maxBulge_ = 0;
  for (int i = 0; i < n; ++i) {
    float along = animationPointsCount > 0
                      ? static_cast<float>(i) / static_cast<float>(animationPointsCount)
                      : 0.f;
    bulges_.push_back(curve ? curve->Evaluate(along) : 0.f);
    maxBulge_ = std::max(maxBulge_, std::fabs(bulges_.back()));
  }
}

// The player's line is worked out at once (its pulses go with it). A bot's is given to its tube
// as what maps it, with a sphere around the line as far as it bulges: the picture works out
// the points of the lines it may see, and a race without one works out none.
void Hook::DrawSprungLine(float amp, float dir) {
  if (!hookEnd) return;
  if (isPlayer) {
    DrawPoints(amp, dir);
    return;
  }
  const LineChain chain(transform());
  if (!chain.complete()) {
    DrawPoints(amp, dir);
    return;
  }
  ReadBulges();
  const engine::Vec3 from = transform().position(), to = hookEnd->transform().position();
  const engine::Vec3 s = transform().lossyScale();
  const float scale = std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z), 1.f});
  // A unit more for the rounding of the mapping.
  const float reach =
      0.5f * glm::length(to - from) + maxBulge_ * std::fabs(attachSpringWidth * amp) * scale + 1.f;
  sprung_.hook = this;
  sprung_.chain = chain;
  sprung_.from = from;
  sprung_.to = to;
  sprung_.amp = amp;
  sprung_.dir = dir;
  if (lineTube) {
    lineTube->SetPoints(sprung_, (from + to) * 0.5f, reach);
    lineTube->Rebuild();
  }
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
