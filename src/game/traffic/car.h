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
  engine::Ref<spline::SplineFollower> follower;
  engine::Ref<engine::GameObject> carBody;
  float speed = 7.f;
  engine::Ref<physics::Collider> carCollider;
  std::vector<engine::Ref<engine::Renderer>> carBodyLODsRenderer;
  engine::MaterialRef carBodyCurrentMaterial;
  engine::MaterialRef carSelectMaterial;

  void Init(spline::RoadSpline* spline, float sample, float lanePos);
  void OnGameStart();
  void OnGameOver(bool win);
  void OnSelect();
  void OnDeselect();

 private:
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
