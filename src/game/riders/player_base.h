#pragma once
// The rider shared by the player and the bots: its data, its movement along the road under
// gravity, and the race events that reach every rider.
#include <cstdint>

#include "engine/animator.h"
#include "engine/component.h"
#include "physics/character_controller.h"
#include "spline/road_spline.h"

namespace game {

class Hook;
class Hookable;
class AI;

class PlayerBase : public engine::Component {
 public:
  enum class State : std::int32_t { Attached = 0, Detached = 1 };

  // Settings.
  engine::Vec2 minMaxSpeed{4, 40};
  float acceleration = 5.f;
  float decceleration = 9.f;
  float inAirStopTime = 0.3f;
  float gravity = 15.f;
  float attachedDirectionLerp = 0.5f;
  engine::Vec3 splineRotationShift{0};
  engine::Vec2 minMaxDeathTorque{0, 40};
  std::uint32_t groundMask = 0;
  std::uint32_t hookableMask = 0;
  engine::Ref<engine::Animator> character;
  engine::Ref<engine::Animator> board;
  engine::Ref<Hook> hook;
  engine::Ref<engine::GameObject> splineAim;

  // Run time.
  double position = 0;
  float speed = 0;
  int place = 0;
  State state = State::Detached;
  engine::Ref<physics::CharacterController> controller;
  engine::Vec3 move{0};
  engine::Vec3 slopeNormal{0, 1, 0};
  float dropTimer = 0;
  float verticalVelocity = -0.05f;
  bool isGrounded = true;
  bool alive = true;
  engine::Ref<Hookable> activeHookable;
  engine::Ref<engine::GameObject> attachPoint;
  bool splineRotated = false;
  engine::Quat lastSplineRotation{1, 0, 0, 0};
  engine::Ref<spline::RoadSpline> spline;
  bool gameRunning = false;
  // Set once the rider has crossed the finish: its race has ended, so a death zone no longer
  // counts (the first of finish and knock-out decides the race).
  bool finishCrossed = false;

  void OnCreate() override;
  void LateUpdate() override;
  void OnControllerHit(const engine::ControllerHit& hit) override;
  void OnTriggerEnter(engine::Component& other) override;

  // The five race events, in their virtual order.
  virtual void Deattach();
  virtual void OnCarHit(physics::Collider& c);
  virtual void OnBotCollide(AI* bot);
  virtual void Die();
  virtual void OnFinishCrossed();

  virtual bool isPlayer() const { return false; }

 protected:
  void Move();
  void CheckSurpassed();
  engine::Routine CheckPosition();
  // Spin signs of a loose board or body: +1 where r * u > 0.5 (six draws: r, u per axis).
  engine::Vec3 DrawSpinSigns();
  // A part coming loose (board, body) takes part in physics: its collider goes on.
  static void EnableCollider(engine::GameObject& part);
};

}  // namespace game
