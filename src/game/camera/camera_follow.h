#pragma once
// The late follow: after all frame updates, puts its object on the target and turns it after
// the target by a fixed share per frame.
#include "engine/component.h"
#include "engine/singleton.h"
#include "game/execution_order.h"

namespace game {

class CameraFollow : public engine::Component, public engine::Singleton<CameraFollow> {
 public:
  static constexpr const char* kSingletonName = "CameraFollow";
  static constexpr int kExecutionOrder = order::kLateFollow;

  engine::Ref<engine::GameObject> target;
  bool updateRotation = true;
  float cameraSmoothess = 0.125f;

  void OnCreate() override;
  void LateUpdate() override;
};

}  // namespace game
