#pragma once
// The camera rig on the player's rider: follows it, turns after it smoothly and eases the
// field of view toward a target.
#include <memory>

#include "engine/camera.h"
#include "engine/component.h"
#include "game/execution_order.h"
#include "tween/curve.h"

namespace game {

class CameraController : public engine::Component {
 public:
  static constexpr int kExecutionOrder = order::kCameraRig;
  engine::Ref<engine::Camera> cam;
  float smoothness = 0.3f;
  engine::Ref<engine::GameObject> target;
  std::shared_ptr<const tween::Curve> curve;
  engine::Vec2 minMaxFOV{60, 100};
  float boostFov = 100.f;
  float targetFov = 60.f;

  void Start() override;
  void Update() override;
  void jumpToFOV(float fov);
  void UpdateFOV(float fov) { targetFov = fov; }
};

}  // namespace game
