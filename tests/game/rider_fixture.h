#pragma once
// A level with a real road surface and a complete player rider: controller, aim, body and board
// (their colliders off until they come loose), a hook, and a camera rig.
#include "engine/tube_renderer.h"
#include "game/camera/camera_controller.h"
#include "game/camera/camera_follow.h"
#include "game/data/level_loader.h"
#include "game/hook/hook.h"
#include "game_fixture.h"
#include "physics/character_controller.h"
#include "physics/collider.h"

namespace game_testing {

inline constexpr int kGround = 8;
inline constexpr int kHookable = 11;

// Adds the road surface along the level's points.
inline void AddRoad(engine::GameObject& root, const std::vector<Vec3>& points, float width = 20,
                    std::vector<engine::Vec2> gaps = {}) {
  spline::Spline road(points);
  game::RoadShape shape;
  shape.width = width;
  shape.gaps = std::move(gaps);
  auto& surface = root.scene().CreateObject("Road", &root.transform());
  surface.layer = kGround;
  surface.AddComponent<physics::MeshCollider>().SetMesh(game::BuildRoadMesh(road, shape));
}

// A trigger volume tagged `tag` (a death zone, the finish) across the road at `z`.
inline void AddTrigger(engine::GameObject& root, const std::string& tag, float z, Vec3 size) {
  auto& g = root.scene().CreateObject(tag, &root.transform());
  g.tag = tag;
  g.transform().SetPosition({0, 1, z});
  auto& box = g.AddComponent<physics::BoxCollider>();
  box.SetTrigger(true);
  box.SetSize(size);
}

// Fills a bare rider (as MakeLevel leaves it) with everything a rider template has.
inline void CompleteRider(engine::GameObject& rider) {
  engine::Scene& s = rider.scene();
  auto& cc = rider.AddComponent<physics::CharacterController>();
  cc.radius = 0.45f;
  cc.height = 1.9f;
  cc.center = {0, 0.95f, 0};
  auto& aim = s.CreateObject("Aim", &rider.transform());
  auto& body = s.CreateObject("Body", &aim.transform());
  auto& bodyAnim = body.AddComponent<engine::Animator>();
  auto& bodyCol = body.AddComponent<physics::CapsuleCollider>();
  bodyCol.SetCenter({0, 0.9f, 0});
  bodyCol.SetRadius(0.35f);
  bodyCol.SetHeight(1.7f);
  bodyCol.SetEnabled(false);
  auto& board = s.CreateObject("Board", &aim.transform());
  auto& boardAnim = board.AddComponent<engine::Animator>();
  auto& boardCol = board.AddComponent<physics::BoxCollider>();
  boardCol.SetSize({0.6f, 0.15f, 1.6f});
  boardCol.SetCenter({0, 0.1f, 0});
  boardCol.SetEnabled(false);
  auto& hookObj = s.CreateObject("Hook", &aim.transform());
  hookObj.transform().SetLocalPosition({0.3f, 1.3f, 0.2f});
  hookObj.AddComponent<engine::TubeRenderer>();
  auto& end = s.CreateObject("HookEnd", &hookObj.transform());
  auto& hook = hookObj.AddComponent<game::Hook>();
  hook.hookEnd = engine::Ref<engine::GameObject>(&end);
  auto* p = rider.GetComponent<game::PlayerController>();
  p->character = engine::Ref<engine::Animator>(&bodyAnim);
  p->board = engine::Ref<engine::Animator>(&boardAnim);
  p->hook = engine::Ref<game::Hook>(&hook);
  p->splineAim = engine::Ref<engine::GameObject>(&aim);
  p->groundMask = 1u << kGround;
  p->hookableMask = 1u << kHookable;
}

inline LevelSetup RoadLevel(std::vector<Vec3> points,
                            std::function<void(engine::GameObject&)> more = {},
                            std::vector<engine::Vec2> gaps = {}) {
  LevelSetup setup;
  setup.points = points;
  setup.extra = [points, more, gaps](engine::GameObject& root) {
    AddRoad(root, points, 20, gaps);
    CompleteRider(*root.FindChild("Rider"));
    if (more) more(root);
  };
  return setup;
}

// The main scene plus a camera rig following the player.
struct RiderWorld : GameWorld {
  explicit RiderWorld(LevelSetup setup, std::uint64_t seed = 1)
      : GameWorld([setup](game::GameManager& gm) { gm.levels = {MakeLevel("level", setup)}; },
                  seed) {
    auto& rig = rt.scene().CreateObject("CameraRig");
    auto& controller = rig.AddComponent<game::CameraController>();
    controller.cam = engine::Ref<engine::Camera>(rt.scene().mainCamera());
    rt.Step();  // first frames: the rider subscribes to the start
  }
  game::PlayerController& player() { return *gm().player; }
  void Start() { ui().StartGame(); }
};

}  // namespace game_testing
