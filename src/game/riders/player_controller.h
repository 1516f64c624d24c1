#pragma once
// The human player's rider: touch steering and speed, aiming and attaching, and its answers to
// bumps, knock-out and the finish.
#include "engine/particles.h"
#include "engine/template.h"
#include "game/execution_order.h"
#include "game/riders/player_base.h"

namespace game {

class CameraController;
class CarMarker;

class PlayerController : public PlayerBase {
 public:
  static constexpr int kExecutionOrder = order::kPlayer;
  // Settings.
  float minSpeedForFootAnimation = 13.f;
  float attachedSteerSpeed = 20.f;
  float maxAttachedAngle = 50.f;
  float angularSpeed = 3.f;
  float carSearchDistance = 150.f;
  float showPopupDistance = 200.f;
  float accelerationWhenAttachedOnAI = 35.f;
  float maxSpeedWhenAttachedOnAI = 75.f;
  engine::Ref<engine::ParticleEffect> fxPlayerBoost;
  engine::Ref<engine::ParticleEffect> fxCameraBoost;
  engine::TemplateRef fxBump;
  engine::Ref<engine::GameObject> aimGuide;

  // Run time.
  engine::Ref<CameraController> cameraControl;
  engine::Vec3 dir{0};
  float input = 0;
  float angle = 0;
  float startAngle = 0;
  float startMousePos = 0;
  engine::Ref<CarMarker> marker;
  engine::Ref<Hookable> selectedHookable;
  bool hookableIsAI = false;

  void Start() override;
  void Update() override;

  void Deattach() override;
  void OnCarHit(physics::Collider& c) override;
  void OnBotCollide(AI* bot) override;
  void Die() override;
  void OnFinishCrossed() override;
  bool isPlayer() const override { return true; }

  // Exposed for the frame update's parts and tests.
  void Rotate(float newInput);
  void MoveDetached();
  void MoveAttached(float newInput);
  void FindCars();
  void Attach();

 private:
  void OnGameStart();
  void ApplySpeedRules();
  void MarkSelection();
  void BumpFeedback();
  void JumpToMinFov();
};

}  // namespace game
