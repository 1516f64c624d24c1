#pragma once
// Traffic cars drive along their lane once the race starts; hook points mark what a rider can
// hook, on cars and bots alike.
#include <vector>

#include "engine/component.h"
#include "engine/renderer.h"
#include "physics/collider.h"
#include "spline/follower.h"

namespace game {

class AI;

class Car : public engine::Component {
 public:
  // A car this far from every rider and out of every camera's view is not placed: its follower
  // sleeps (spline/follower.h). So nothing may look at cars from a rider farther than
  // kFarthestLook: the wake distance less a frame's motion at the fastest speed the data allows
  // (1000 units/s) and a car's length, with room. The rider's hook search (carSearchDistance) is
  // held to it where the data sets it; the autopilot looks 220 units.
  static constexpr float kWakeDistance = 300;
  static constexpr float kFarthestLook = 250;
  engine::Ref<spline::SplineFollower> follower;
  engine::Ref<engine::GameObject> carBody;
  float speed = 7.f;
  engine::Ref<physics::Collider> carCollider;
  std::vector<engine::Ref<engine::Renderer>> carBodyLODsRenderer;
  engine::MaterialRef carBodyCurrentMaterial;
  engine::MaterialRef carSelectMaterial;
  // World units of straight road past the road's end (the level's run-out): a car that reaches
  // the end drives on along it and leaves the race at its far end, instead of standing on the
  // finish line.
  float runOut = 80.f;

  void Init(spline::RoadSpline* spline, float sample, float lanePos);
  void OnGameStart();
  void OnGameOver(bool win);
  void OnSelect();
  void OnDeselect();
  void Update() override;
  // How far the car has driven past the road's end.
  float pastEnd() const { return pastEnd_; }

 private:
  void LeaveRace();
  float pastEnd_ = 0;
  void ChangeMaterial(const engine::MaterialRef& newMat);
};

class Hookable : public engine::Component {
 public:
  std::vector<engine::Ref<engine::GameObject>> attachPoints;
  engine::Ref<Car> car;
  engine::Ref<AI> ai;

  // One attach point at random; none when the list is empty.
  engine::GameObject* GetRandomPoint();
  void Select();
  void Deselect();
};

}  // namespace game
