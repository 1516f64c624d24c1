// Lane layout, traffic generation, cars driving and their selection look.
#include <gtest/gtest.h>

#include "game/traffic/car.h"
#include "game_fixture.h"
#include "physics/collider.h"
#include "spline/follower.h"

namespace {

using engine::Vec3;
using game_testing::GameWorld;
using game_testing::LevelSetup;
using game_testing::MakeLevel;

// A car: follower on the root, the body as its child with two level-of-detail renderers, a hook
// point with one attach point.
engine::TemplateRef CarTemplate(std::string name, float speed = 7) {
  // The template only stores a recipe. Its build function runs once for each copy made, so every
  // car gets its own objects, components and materials.
  auto t = std::make_shared<engine::Template>();
  t->name = std::move(name);
  // The speed is captured by value because the function runs after CarTemplate has returned, when
  // a reference to the parameter would dangle.
  t->build = [speed](engine::GameObject& root) {
    engine::Scene& s = root.scene();
    auto& follower = root.AddComponent<spline::SplineFollower>();
    // The follower moves the root along the road, while the body's local x holds the lane offset.
    // Keeping them on separate objects lets the tests read progress from the root and the lane
    // from the body.
    auto& body = s.CreateObject("Body", &root.transform());
    body.tag = "Car";
    // Made inside the build function, so two cars never share paint. Both renderers of one car
    // start on this same material, which the selection test relies on when it looks for a separate
    // copy on the first.
    auto own = std::make_shared<engine::Material>();
    own->name = "paint";
    std::vector<engine::Ref<engine::Renderer>> lods;
    for (const char* lod : {"LOD0", "LOD1"}) {
      auto& r = s.CreateObject(lod, &body.transform()).AddComponent<engine::Renderer>();
      r.SetSharedMaterial(own);
      lods.emplace_back(&r);
    }
    auto& point = s.CreateObject("Attach", &body.transform());
    auto& car = root.AddComponent<game::Car>();
    car.follower = engine::Ref<spline::SplineFollower>(&follower);
    car.carBody = engine::Ref<engine::GameObject>(&body);
    car.carBodyLODsRenderer = lods;
    car.speed = speed;
    auto select = std::make_shared<engine::Material>();
    select->name = "selected";
    car.carSelectMaterial = select;
    auto& hook = body.AddComponent<game::Hookable>();
    // The hook and the car are on different objects, so the hook needs this reference to pass a
    // selection on to the car's renderers.
    hook.car = engine::Ref<game::Car>(&car);
    hook.attachPoints = {engine::Ref<engine::GameObject>(&point)};
  };
  return t;
}

// One road layout: the lane count going in, then the lane width, the centre of the first lane and
// the index into the manager's textures that must come out.
struct LaneCase {
  int lanes;
  float laneWidth;
  float startLanePos;
  int texture;
};

class LaneLayoutTest : public ::testing::TestWithParam<LaneCase> {};

TEST_P(LaneLayoutTest, FillsTheRoadBetweenTheEdgeStrips) {
  const LaneCase& c = GetParam();
  LevelSetup setup;
  setup.laneCount = c.lanes;
  GameWorld w([&](game::GameManager& gm) { gm.levels = {MakeLevel("l", setup)}; });
  game::VehicleManager& vm = *w.gm().vehicleManager;
  EXPECT_NEAR(vm.laneWidth, c.laneWidth, 1e-4);
  EXPECT_NEAR(vm.startLanePos, c.startLanePos, 1e-4);
  // With three lanes the last one, index 2, must be centred at 6.4, mirroring the first at -6.4.
  EXPECT_NEAR(vm.LaneCentre(c.lanes - 1), -c.startLanePos, 1e-4);  // symmetric
  EXPECT_EQ(vm.roadMaterial->GetTexture("_BaseMap"),
            vm.textures[static_cast<std::size_t>(c.texture)]);
}

// All three cases share a road 19.2 wide, from -9.6 to 9.6. Five lanes give 19.2 / 5 = 3.84 each,
// and the first centre is half a lane in from the edge: -9.6 + 1.92 = -7.68.
INSTANTIATE_TEST_SUITE_P(Lanes, LaneLayoutTest,
                         ::testing::Values(LaneCase{1, 19.2f, 0, 0}, LaneCase{3, 6.4f, -6.4f, 2},
                                           LaneCase{5, 3.84f, -7.68f, 4}));

int CarCount(engine::Scene& s) {
  return static_cast<int>(s.FindObjectsOfType<game::Car>(true).size());
}

TEST(TrafficTest, ShortRoadHoldsOneCarAtTheStart) {
  LevelSetup setup;
  // The road is 30 long and the smallest gap is 40, so after the car at 0 no second one fits.
  setup.points = {{0, 0, 0}, {0, 0, 30}};
  setup.carSpacing = {40, 70};
  setup.carTemplates = {CarTemplate("car")};
  GameWorld w([&](game::GameManager& gm) { gm.levels = {MakeLevel("l", setup)}; });
  auto cars = w.rt.scene().FindObjectsOfType<game::Car>(true);
  ASSERT_EQ(cars.size(), 1u);
  EXPECT_EQ(cars[0]->follower->startPercent(), 0.0);
}

TEST(TrafficTest, ZeroSpacingSwitchesTrafficOff) {
  // A zero at either end of the range is enough to stop traffic, so each end is tried in a world
  // of its own.
  for (engine::Vec2 spacing : {engine::Vec2(0, 70), engine::Vec2(40, 0)}) {
    LevelSetup setup;
    setup.carSpacing = spacing;
    setup.carTemplates = {CarTemplate("car")};
    GameWorld w([&](game::GameManager& gm) { gm.levels = {MakeLevel("l", setup)}; });
    EXPECT_EQ(CarCount(w.rt.scene()), 0);
  }
}

TEST(TrafficTest, FixedSpacingPlacesCarsEvenlyInLanesAtTheirOffsets) {
  LevelSetup setup;
  setup.points = {{0, 0, 0}, {0, 0, 1000}};
  // Equal bounds take the chance out of the gaps: cars stand at 0, 50, 100 and so on up to 950,
  // which makes 20, with none at the very end.
  setup.carSpacing = {50, 50};
  setup.carTemplates = {CarTemplate("a"), CarTemplate("b")};
  GameWorld w([&](game::GameManager& gm) { gm.levels = {MakeLevel("l", setup)}; });
  auto cars = w.rt.scene().FindObjectsOfType<game::Car>(true);
  ASSERT_EQ(cars.size(), 20u);
  std::set<std::string> models;
  for (std::size_t i = 0; i < cars.size(); ++i) {
    // Each gap is 50 / 1000 = 0.05 of the road. The check also needs the search to return cars in
    // order along the road.
    EXPECT_NEAR(cars[i]->follower->startPercent(), 0.05 * static_cast<double>(i), 1e-5);
    float lane = cars[i]->carBody->transform().localPosition().x;
    EXPECT_TRUE(std::fabs(lane + 6.4f) < 1e-4 || std::fabs(lane) < 1e-4 ||
                std::fabs(lane - 6.4f) < 1e-4);
    // Applying the scale twice would give 1.5625.
    EXPECT_NEAR(cars[i]->carBody->transform().localScale().x, 1.25f, 1e-5);  // carScale, once
    models.insert(cars[i]->gameObject().name());
  }
  // Two different object names among the twenty cars show that both templates were used.
  EXPECT_EQ(models.size(), 2u);
}

TEST(TrafficTest, CarsWaitDriveAtTheStartAndStopAtTheEnd) {
  LevelSetup setup;
  setup.points = {{0, 0, 0}, {0, 0, 1000}};
  // Cars stand at 0, 400 and 800; the middle one has free road ahead for the whole test.
  setup.carSpacing = {400, 400};
  setup.carTemplates = {CarTemplate("car")};
  GameWorld w([&](game::GameManager& gm) { gm.levels = {MakeLevel("l", setup)}; });
  auto cars = w.rt.scene().FindObjectsOfType<game::Car>(true);
  ASSERT_EQ(cars.size(), 3u);
  game::Car& car = *cars[1];
  EXPECT_NEAR(car.transform().position().z, 400, 1e-2);
  w.rt.Step(30);
  EXPECT_NEAR(car.transform().position().z, 400, 1e-2);  // waiting for the start
  w.ui().StartGame();
  // Sixty steps are one second, so at speed 7 the car goes from 400 to 407.
  w.rt.Step(60);
  EXPECT_NEAR(car.transform().position().z, 407, 0.05);
  w.gm().GameOver(false);
  w.rt.Step(60);
  EXPECT_NEAR(car.transform().position().z, 407, 0.05);
  // The follower keeps its speed after the game is over, so the halt can't be detected by reading
  // followSpeed.
  EXPECT_FLOAT_EQ(car.follower->followSpeed(), 7);
}

// A car far from every rider sleeps out of the frame walk (its follower and the car itself);
// it still reaches the road's end on time, drives on along the run-out and leaves the race.
TEST(TrafficTest, ACarAsleepFarAwayStillDrivesPastTheEndAndLeaves) {
  LevelSetup setup;
  setup.points = {{0, 0, 0}, {0, 0, 3000}};
  // The second car starts at 2900, leaving 100 units to the end of the road.
  setup.carSpacing = {2900, 2900};
  setup.carTemplates = {CarTemplate("car", 50)};
  GameWorld w([&](game::GameManager& gm) { gm.levels = {MakeLevel("l", setup)}; });
  auto cars = w.rt.scene().FindObjectsOfType<game::Car>(true);
  ASSERT_EQ(cars.size(), 2u);
  game::Car& car = *cars[1];
  w.ui().StartGame();
  bool slept = false;
  int frames = 0;
  // The frame cap makes a car that never arrives fail the test instead of hanging it. Resting is
  // sampled on every frame because the car may be awake again by the time it arrives.
  for (; frames < 600 && car.follower->percent() < 1.0; ++frames) {
    w.rt.Step(1);
    slept = slept || car.follower->resting();
  }
  EXPECT_TRUE(slept);
  EXPECT_NEAR(frames, 120, 2);  // 100 units at 50 units a second
  // Thirty frames at speed 50 cover about 25 units, so these checks fall well inside the run-out.
  for (int i = 0; i < 30; ++i) {
    w.rt.Step(1);
    if (!car.gameObject().activeSelf()) break;
    EXPECT_GT(car.pastEnd(), 0.f);
    EXPECT_NEAR(car.transform().position().z, 3000 + car.pastEnd(), 0.05);
  }
  // At speed 50 the run-out takes 96 frames, which the 30 above and these 120 cover with room to
  // spare.
  w.rt.Step(120);  // the run-out is 80 units long
  EXPECT_FALSE(car.gameObject().activeSelf());
  EXPECT_GE(car.pastEnd(), car.runOut);
}

TEST(TrafficTest, SelectionSwapsEveryRendererAndDeselectionRestoresTheSavedMaterial) {
  LevelSetup setup;
  setup.points = {{0, 0, 0}, {0, 0, 30}};
  setup.carSpacing = {40, 70};
  setup.carTemplates = {CarTemplate("car")};
  GameWorld w([&](game::GameManager& gm) { gm.levels = {MakeLevel("l", setup)}; });
  game::Car& car = *w.rt.scene().FindObjectOfType<game::Car>(true);
  auto* hook = car.carBody->GetComponent<game::Hookable>();
  // Read before the first selection, as this is the material that deselection must put on every
  // renderer, including the second, which wore a different one.
  engine::MaterialRef saved = car.carBodyCurrentMaterial;
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->name, "paint");
  EXPECT_NE(saved, car.carBodyLODsRenderer[1]->sharedMaterial());  // the first renderer's own copy

  w.rt.Step();
  hook->Select();
  // Selecting twice guards the saved material: if the second call saved what the renderers wear
  // now, deselection would bring back the selected look.
  hook->Select();
  EXPECT_EQ(w.services().haptics.Count(engine::HapticType::HeavyImpact), 2);  // unthrottled
  for (auto& r : car.carBodyLODsRenderer) EXPECT_EQ(r->sharedMaterial(), car.carSelectMaterial);
  hook->Deselect();
  for (auto& r : car.carBodyLODsRenderer) EXPECT_EQ(r->sharedMaterial(), saved);
  // Two selections and one deselection over two renderers make 3 * 2 = 6 lines, so the repeated
  // selection is logged too.
  EXPECT_EQ(w.services().log.lines.size(), 6u);  // one line per renderer and change
  EXPECT_EQ(w.services().haptics.Count(engine::HapticType::HeavyImpact), 2);
  // A log that is not listening is told nothing; the materials still change.
  w.services().log.listening = false;
  hook->Select();
  for (auto& r : car.carBodyLODsRenderer) EXPECT_EQ(r->sharedMaterial(), car.carSelectMaterial);
  EXPECT_EQ(w.services().log.lines.size(), 6u);
  hook->Deselect();
  EXPECT_EQ(hook->GetRandomPoint(), hook->attachPoints[0].get());
}

TEST(TrafficTest, CarSpawnerPutsABodyUnderItselfAtItsScaleWithABox) {
  testing_support::TestRuntime rt;
  auto body = std::make_shared<engine::Template>();
  body->name = "body";
  // The body's own scale differs from the spawner's, so the check below can tell that it was
  // replaced.
  body->build = [](engine::GameObject& root) { root.transform().SetLocalScale({5, 5, 5}); };
  auto& spawnerObj = rt.scene().CreateObject("spawner");
  spawnerObj.transform().SetPosition({3, 0, 7});
  spawnerObj.transform().SetRotation(engine::Euler(0, 90, 0));
  spawnerObj.transform().SetLocalScale({2, 2, 2});
  auto& spawner = spawnerObj.AddComponent<game::CarSpawner>();
  // The same body fills both slots, so the random choice can't change the result.
  spawner.CarMeshes = {body, body};
  rt.Step();
  ASSERT_EQ(spawnerObj.transform().children().size(), 1u);
  engine::GameObject& copy = spawnerObj.transform().children()[0]->gameObject();
  EXPECT_EQ(copy.transform().localScale(), Vec3(2, 2, 2));
  EXPECT_NEAR(glm::distance(copy.transform().position(), Vec3(3, 0, 7)), 0, 1e-4);
  EXPECT_NEAR(copy.transform().eulerAngles().y, 0,
              1e-3);  // aligned with the world, not the spawner
  auto* box = copy.GetComponent<physics::BoxCollider>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->size(), Vec3(2, 3, 6));
  EXPECT_TRUE(spawner.random_ == 0 || spawner.random_ == 1);
}

TEST(TrafficTest, HookableWithoutPointsGivesNone) {
  testing_support::TestRuntime rt;
  auto& h = rt.scene().CreateObject("h").AddComponent<game::Hookable>();
  // With an empty list there is no index to draw, so the answer must be null.
  EXPECT_EQ(h.GetRandomPoint(), nullptr);
  h.Select();  // neither car nor bot: only the pulse
  EXPECT_EQ(rt.recording.haptics.pulses.size(), 1u);
}

}  // namespace
