/*
 * Builds test scenes entirely in code, in two layers that both defer their work to callbacks.
 * MakeLevel stores a LevelSetup inside a template and creates the road, generators and rider only
 * when that template is built, while MainScene returns a function that fills a scene with the
 * camera, race manager and panels. GameWorld joins them: it clears shared state, registers the
 * scene function, then loads the first scene, during which the test's configure callback can hand
 * its levels to the race manager.
 */
#pragma once
// Small scenes built in code for the game's tests: a configured race manager, a road spline,
// the screens, and level templates made on the spot.
#include <functional>
#include <memory>
#include <vector>

#include "engine/game_object.h"
#include "engine/renderer.h"
#include "engine/ui.h"
#include "game/bots/bot_manager.h"
#include "game/hook/vibration_manager.h"
#include "game/race/game_manager.h"
#include "game/race/leaderboard.h"
#include "game/race/screens.h"
#include "game/riders/player_controller.h"
#include "game/traffic/vehicle_manager.h"
#include "spline/road_spline.h"
#include "support/test_runtime.h"

namespace game_testing {

using engine::Vec3;

// Makes a new material on each call, so two calls with the same name give distinct objects.
inline engine::MaterialRef Named(std::string name) {
  auto m = std::make_shared<engine::Material>();
  m->name = std::move(name);
  return m;
}

struct LevelSetup {
  // By default a straight road, 500 units along +z.
  std::vector<Vec3> points{{0, 0, 0}, {0, 0, 500}};
  int laneCount = 3;
  engine::Vec2 carSpacing{0, 0};  // no traffic unless asked
  std::vector<engine::TemplateRef> carTemplates;
  int botCount = 0;
  engine::Vec2 botDistance{0, 0};
  engine::TemplateRef botTemplate;
  std::vector<engine::MaterialRef> botColors;
  // Runs at the end of the build, when the rider already exists, so it can look the rider up and
  // add to it. It may stay empty.
  std::function<void(engine::GameObject& root)> extra;  // more objects under the level root
};

// A level template: the root carries the road spline, the traffic and bot generators; a bare
// player rider sits below it.
inline engine::TemplateRef MakeLevel(std::string name, LevelSetup setup) {
  auto t = std::make_shared<engine::Template>();
  t->name = std::move(name);
  // The setup is captured by value because the build runs after MakeLevel has returned.
  t->build = [setup](engine::GameObject& root) {
    root.AddComponent<spline::RoadSpline>().SetPoints(setup.points);
    auto& vm = root.AddComponent<game::VehicleManager>();
    vm.laneCount = setup.laneCount;
    vm.minMaxSpawnCarDistance = setup.carSpacing;
    vm.carTemplates = setup.carTemplates;
    // Created inside the build, so two levels built from one template do not share a road
    // material.
    auto mat = std::make_shared<engine::Material>();
    vm.roadMaterial = mat;
    // Names run from one while the list counts from zero: textures[0] is road_1 and textures[4] is
    // road_5.
    for (int i = 1; i <= 5; ++i)
      vm.textures.push_back(
          std::make_shared<engine::Texture>(engine::Texture{"road_" + std::to_string(i)}));
    auto& bm = root.AddComponent<game::BotManager>();
    bm.botCount = setup.botCount;
    bm.minMaxBotDistance = setup.botDistance;
    bm.botTemplate = setup.botTemplate;
    bm.botColors = setup.botColors;
    // The name and the place directly under the root matter: RoadLevel finds the rider with
    // FindChild("Rider").
    auto& rider = root.scene().CreateObject("Rider", &root.transform());
    rider.tag = "Player";
    rider.AddComponent<game::PlayerController>();
    // Calling an empty std::function throws, hence the test.
    if (setup.extra) setup.extra(root);
  };
  return t;
}

struct Screens {
  engine::GameObject* menu = nullptr;
  engine::GameObject* play = nullptr;
  engine::GameObject* over = nullptr;
  game::UIManager* ui = nullptr;
};

// The main scene: a camera, a race manager (set up by `configure`) and the three panels.
inline std::function<void(engine::Scene&)> MainScene(
    std::function<void(game::GameManager&)> configure) {
  return [configure](engine::Scene& s) {
    auto& camera = s.CreateObject("Main Camera");
    camera.tag = "MainCamera";
    camera.AddComponent<engine::Camera>();
    auto& gm = s.CreateObject("GameManager").AddComponent<game::GameManager>();
    // Runs before the canvas, panels and UI manager are created, so the callback cannot rely on
    // them.
    if (configure) configure(gm);
    auto& canvas = s.CreateObject("Canvas");
    auto& menu = s.CreateObject("MenuPanel", &canvas.transform());
    auto& label = s.CreateObject("LevelLabel", &menu.transform());
    label.AddComponent<engine::UIText>();
    label.AddComponent<game::LevelDisplay>();
    auto& play = s.CreateObject("PlayPanel", &canvas.transform());
    auto& bar = s.CreateObject("Bar", &play.transform());
    auto& fill = bar.AddComponent<engine::UIImage>();
    auto& progress = bar.AddComponent<game::Progress>();
    progress.progress = engine::Ref<engine::UIImage>(&fill);
    auto& place = s.CreateObject("Place", &play.transform());
    place.AddComponent<engine::UIText>();
    place.AddComponent<game::Leaderboard>();
    // Hidden only once its children are complete, so their components are added while the panel is
    // still active. The menu panel is left showing.
    play.SetActive(false);
    auto& over = s.CreateObject("GameOverPanel", &canvas.transform());
    auto& annotation =
        s.CreateObject("Annotation", &over.transform()).AddComponent<engine::UIText>();
    auto& button = s.CreateObject("ButtonText", &over.transform()).AddComponent<engine::UIText>();
    over.SetActive(false);
    // Comes last because it refers to the panels, texts and progress bar made above.
    auto& ui = s.CreateObject("UIManager").AddComponent<game::UIManager>();
    ui.menuPanel = engine::Ref<engine::GameObject>(&menu);
    ui.playPanel = engine::Ref<engine::GameObject>(&play);
    ui.gameOverPanel = engine::Ref<engine::GameObject>(&over);
    ui.progressBar = engine::Ref<game::Progress>(&progress);
    ui.annotation = engine::Ref<engine::UIText>(&annotation);
    ui.buttonText = engine::Ref<engine::UIText>(&button);
  };
}

// A runtime whose first scene is MainScene(configure); the pulse throttle starts fresh.
struct GameWorld {
  explicit GameWorld(std::function<void(game::GameManager&)> configure, std::uint64_t seed = 1)
      : rt(seed, nullptr) {
    // The throttle's state is static and outlives each world, so pulses from an earlier test could
    // otherwise suppress those of this one.
    game::VibrationManager::Reset();
    // The builder must be in place before the first scene is loaded.
    rt.runtime.SetSceneBuilder(MainScene(std::move(configure)));
    rt.runtime.LoadFirstScene();
  }
  // Looked up on each call, not stored, because every run of the scene builder creates another
  // manager.
  game::GameManager& gm() { return game::GameManager::Instance(); }
  game::UIManager& ui() { return game::UIManager::Instance(); }
  engine::RecordingServices& services() { return rt.recording; }
  testing_support::TestRuntime rt;
};

}  // namespace game_testing
