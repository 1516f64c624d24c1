#pragma once
// The bot rider: heads for random points ahead on the road, searches for cars to hook, lets go
// near or past its tow point, and is knocked off its board when the player runs into it.
#include <cstdint>
#include <vector>

#include "engine/renderer.h"
#include "game/execution_order.h"
#include "game/riders/player_base.h"

namespace game {

class AI : public PlayerBase {
 public:
  static constexpr int kExecutionOrder = order::kBots;
  // Settings.
  engine::Vec2 minMaxSamplePosition{60, 100};
  engine::Vec2 carSearchInterval{2, 7};
  engine::Vec2 carDetachInterval{0.1f, 0.8f};
  float deattachDistance = 15.f;
  float roadSampleWidth = 10.f;
  float pointChangeDistance = 1.5f;
  float updateDirectionInterval = 0.7f;
  engine::Vec2 minMaxCarRelativeAngle{0, 30};
  engine::Vec3 carSearchBoxSize{50, 40, 40};
  engine::Vec3 carSearchBoxOffset{0, 0, 40};
  engine::Vec2 minMaxPlayerHitForce{1500, 2000};
  float maxPlayerHitDirectionAngleShift = 15.f;
  engine::Vec2 minMaxPlayerHitAngle{7, 15};
  std::vector<engine::Ref<engine::Renderer>> materialSwapRenderers;
  engine::Ref<engine::Renderer> bodyRend;
  engine::MaterialRef materialSelect;

  // Run time.
  engine::MaterialRef currentMaterial;
  float splineWith = 0;
  engine::Vec2 range{0, 0};
  engine::Vec3 targetPoint{0};
  engine::Vec3 forward{0, 0, 1};
  float attachedForwardAngle = 0;

  void Start() override;
  void Update() override;

  void SetUp(const engine::MaterialRef& material);
  void Kick(engine::Vec3 forward, float playerSpeed, float minSpeed, float maxSpeed);
  void OnSelect();
  void OnDeselect();

  void Deattach() override;
  void OnCarHit(physics::Collider& c) override;

  std::size_t liveRoutines() const;

 private:
  void SamplePosition();
  void OnGameOver(bool win);
  void ChangeMaterial(const engine::MaterialRef& newMat);
  float TowSideAngle();
  engine::Routine UpdateDirection();
  engine::Routine DeattachRoutine();
  bool OutrunByEarlierRelease(float t, bool counting);
  engine::Routine CarSearch();

  // The car search's buffers, kept between searches so that a search allocates nothing.
  std::vector<physics::Collider*> searchFound_;
  std::vector<Hookable*> searchCandidates_;
  // The release countdowns resumed so far this frame: the least time left among those counting,
  // and among all.
  std::int64_t releasePassFrame_ = -1;
  float earliestCounting_ = 0, earliestAny_ = 0;
};

}  // namespace game
