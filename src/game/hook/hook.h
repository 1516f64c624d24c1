#pragma once
// The hook every rider carries: shoots the hook end at a target point, springs the tow line and
// settles it, draws it straight while holding, flies the end home on release. It only animates
// and draws; the rider decides when.
#include <memory>

#include "engine/component.h"
#include "engine/tube_renderer.h"
#include "game/execution_order.h"
#include "game/hook/line_chain.h"
#include "tween/curve.h"

namespace game {

class Hook : public engine::Component {
 public:
  static constexpr int kExecutionOrder = order::kTowLines;
  float hookSpringTime = 0.3f;
  int animationPointsCount = 20;
  float attachSpringWidth = 3.f;
  float detachAnimationTime = 0.3f;
  engine::Ref<engine::GameObject> hookEnd;
  std::shared_ptr<const tween::Curve> curve;
  engine::Ref<engine::TubeRenderer> lineTube;
  bool isAttached = false;
  bool animationRunning = false;
  bool isPlayer = false;
  engine::Quat startRotation{1, 0, 0, 0};

  void Attach(engine::GameObject& target);
  void Detach();
  // Puts the hook end home at once and hides the line: for a rider knocked out, whose hidden
  // object no longer runs the flight home.
  void Stow();
  void DrawPoints(float amp, float dir);

  void OnCreate() override;
  void LateUpdate() override;

 private:
  std::vector<engine::Vec3> drawPoints_;  // scratch of DrawPoints, kept between frames
  // A bot's sprung line, given to its tube as what maps it: its points are worked out only if
  // they are read (the picture reads the lines it may see). A release that freezes the line
  // keeps this one.
  struct SprungLine final : engine::TubePoints {
    const Hook* hook = nullptr;
    LineChain chain;
    engine::Vec3 from{0}, to{0};
    float amp = 0, dir = 0;
    mutable std::vector<float> sideways;
    mutable LineChain::Scratch scratch;
    void Fill(std::vector<engine::Vec3>& out) const override;
  };
  SprungLine sprung_;
  // The curve's bulge at each point of the line, for the curve it was read from.
  std::vector<float> bulges_;
  // The line's x in the chain's space at each point, and the mapping's scratch.
  std::vector<float> sideways_;
  LineChain::Scratch scratch_;
  std::shared_ptr<const tween::Curve> bulgeCurve_;
  float maxBulge_ = 0;
  engine::Routine HookRoutine(engine::Ref<engine::GameObject> target);
  engine::Routine DetachRoutine();
  void LookAtEnd();
  void DrawSprungLine(float amp, float dir);
  void DrawLine(const LineChain& chain, engine::Vec3 from, engine::Vec3 to, float amp, float dir);
  // The line's x in the chain's space at each of its points.
  void Sideways(float amp, float dir, std::vector<float>& out) const;
  void ReadBulges();
};

}  // namespace game
