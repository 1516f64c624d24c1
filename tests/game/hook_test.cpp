// The pulse throttle, the hook's shot, spring, straight line and release.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/camera.h"
#include "engine/pose_chain.h"
#include "engine/random.h"
#include "engine/tube_renderer.h"
#include "game/hook/hook.h"
#include "game/hook/line_chain.h"
#include "game/hook/vibration_manager.h"
#include "support/test_runtime.h"

namespace {

using engine::HapticType;
using engine::Vec3;
using game::VibrationManager;
using testing_support::TestRuntime;

struct ThrottleFixture : ::testing::Test {
  TestRuntime rt;
  void SetUp() override { VibrationManager::Reset(); }
  int Pulses() const { return static_cast<int>(rt.recording.haptics.pulses.size()); }
  void StepSeconds(float s) { rt.Step(1, s); }
};

TEST_F(ThrottleFixture, DropsUnforcedPulsesWithinTheInterval) {
  VibrationManager::Vibrate(VibrationManager::kLightImpact, false);
  EXPECT_EQ(Pulses(), 0);  // the first 0.06 s of game time: lastTime starts at 0
  EXPECT_FLOAT_EQ(VibrationManager::interval, 0.06f);
  StepSeconds(1.0f);
  VibrationManager::Vibrate(VibrationManager::kLightImpact, false);
  EXPECT_EQ(Pulses(), 1);
  StepSeconds(0.05f);
  VibrationManager::Vibrate(VibrationManager::kHeavyImpact, false);
  EXPECT_EQ(Pulses(), 1);
  StepSeconds(0.07f);
  VibrationManager::Vibrate(VibrationManager::kHeavyImpact, false);
  EXPECT_EQ(Pulses(), 2);
  EXPECT_EQ(rt.recording.haptics.pulses.back(), HapticType::HeavyImpact);
}

TEST_F(ThrottleFixture, ForcedPulsesAlwaysFireAndRestartTheWindow) {
  StepSeconds(1.0f);
  for (int i = 0; i < 3; ++i) VibrationManager::Vibrate(VibrationManager::kLightImpact, true);
  EXPECT_EQ(Pulses(), 3);
  StepSeconds(0.03f);
  VibrationManager::Vibrate(VibrationManager::kLightImpact, false);
  EXPECT_EQ(Pulses(), 3);
  VibrationManager::interval = -5;
  StepSeconds(0.07f);
  VibrationManager::Vibrate(VibrationManager::kLightImpact, false);
  EXPECT_FLOAT_EQ(VibrationManager::interval, 0.06f);
  EXPECT_EQ(Pulses(), 4);
}

// A hook at the origin looking along +z, its end at home, and a target 10 units ahead.
struct HookFixture : ::testing::Test {
  TestRuntime rt;
  game::Hook* hook = nullptr;
  engine::TubeRenderer* tube = nullptr;
  engine::GameObject* end = nullptr;
  engine::GameObject* target = nullptr;

  void SetUp() override {
    VibrationManager::Reset();
    auto& obj = rt.scene().CreateObject("Hook");
    tube = &obj.AddComponent<engine::TubeRenderer>();
    end = &rt.scene().CreateObject("HookEnd", &obj.transform());
    rt.scene().BeginCreationBatch();
    hook = &obj.AddComponent<game::Hook>();
    hook->hookEnd = engine::Ref<engine::GameObject>(end);
    hook->curve = std::make_shared<tween::Curve>(
        std::vector<tween::Key>{{0, 0, 0, 0}, {0.5f, 1, 0, 0}, {1, 0, 0, 0}});
    hook->isPlayer = true;
    rt.scene().EndCreationBatch();
    target = &rt.scene().CreateObject("Target");
    target->transform().SetPosition({0, 0, 10});
    rt.Step();
  }
  int Count(HapticType t) const { return rt.recording.haptics.Count(t); }
};

TEST_F(HookFixture, NeverShotDrawsNothing) {
  EXPECT_FALSE(tube->enabled());
  rt.Step(5);
  EXPECT_EQ(tube->rebuilds(), 0);
  EXPECT_FALSE(tube->drawn());
}

TEST_F(HookFixture, ShotSpringAndSettleFollowTheSpringTime) {
  hook->Attach(*target);
  // Within the call: the end is already the target's child, still at home; the first sprung line
  // is drawn with amplitude dt / springTime.
  EXPECT_EQ(end->transform().parent(), &target->transform());
  EXPECT_NEAR(glm::length(end->transform().position()), 0, 1e-4);
  EXPECT_TRUE(tube->enabled());
  ASSERT_EQ(tube->points().size(), 22u);
  EXPECT_EQ(Count(HapticType::LightImpact), 1);

  int frames = 1;
  int reached = -1, settled = -1;
  while (frames < 120) {
    rt.Step();
    ++frames;
    if (reached < 0 && glm::distance(end->transform().position(), Vec3(0, 0, 10)) < 1e-3f)
      reached = frames;
    if (settled < 0 && !hook->animationRunning) settled = frames;
    if (settled > 0) break;
  }
  // 0.3 s to reach the target, 2.6 x 0.3 s in all.
  EXPECT_NEAR(reached / 60.0, 0.3, 2.0 / 60);
  EXPECT_NEAR(settled / 60.0, 0.78, 3.0 / 60);
  // A light pulse on every frame of the animation, one heavy when it settles.
  EXPECT_EQ(Count(HapticType::LightImpact), settled - 1);
  EXPECT_EQ(Count(HapticType::HeavyImpact), 1);
  // From then on the line is straight: hook and end.
  rt.Step();
  ASSERT_EQ(tube->points().size(), 2u);
  EXPECT_NEAR(tube->points()[1].z, 10, 1e-3);
}

TEST_F(HookFixture, SprungLineBulgesSidewaysAlongTheCurve) {
  hook->Attach(*target);
  rt.Step(30);  // end on the target, mid spring
  end->transform().SetParent(&target->transform(), false);
  hook->transform().SetRotation(engine::Identity());
  hook->DrawPoints(0, 1);
  for (const Vec3& p : tube->points()) EXPECT_NEAR(p.x, 0, 1e-4);
  EXPECT_NEAR(tube->points().back().z, 10.f * 21 / 22, 1e-3);
  hook->DrawPoints(1, -1);
  // The point at share 11/22 reads the curve at 11/20: just past the top of the bump.
  float expected = hook->curve->Evaluate(11.f / 20) * 3.f * -1.f;
  EXPECT_NEAR(tube->points()[11].x, expected, 1e-4);
  EXPECT_LT(tube->points()[10].x, -2.9f);  // the top of the bump, 3 units to the hook's left
}

TEST_F(HookFixture, DetachAtHomeRunsTheWholeFlight) {
  hook->Detach();
  int frames = 1;
  while (Count(HapticType::HeavyImpact) == 0 && frames < 100) {
    rt.Step();
    ++frames;
  }
  EXPECT_NEAR(frames / 60.0, 0.3, 2.0 / 60);
  EXPECT_EQ(Count(HapticType::HeavyImpact), 1);
  EXPECT_EQ(Count(HapticType::LightImpact), frames - 1);
  EXPECT_EQ(end->transform().parent(), &hook->transform());
}

TEST_F(HookFixture, DetachDuringTheSpringFreezesTheLineUntilTheEndComesHome) {
  hook->Attach(*target);
  rt.Step(25);
  ASSERT_TRUE(hook->animationRunning);
  hook->Detach();
  auto frozen = tube->points();
  int rebuilds = tube->rebuilds();
  rt.Step(5);
  EXPECT_EQ(tube->rebuilds(), rebuilds);  // neither redrawn sprung nor straight
  EXPECT_EQ(tube->points(), frozen);
  rt.Step(20);
  EXPECT_FALSE(tube->enabled());
  EXPECT_NEAR(glm::length(end->transform().position()), 0, 1e-3);
}

TEST_F(HookFixture, AttachDuringAReleaseShootsFromWhereTheEndIs) {
  hook->Attach(*target);
  rt.Step(60);
  hook->Detach();
  rt.Step(8);
  Vec3 midFlight = end->transform().position();
  ASSERT_GT(midFlight.z, 1);
  ASSERT_LT(midFlight.z, 9);
  auto& other = rt.scene().CreateObject("Other");
  other.transform().SetPosition({5, 0, 20});
  hook->Attach(other);
  EXPECT_NEAR(glm::distance(end->transform().position(), midFlight), 0, 1e-3);
  EXPECT_TRUE(hook->animationRunning);
  EXPECT_TRUE(tube->enabled());
  rt.Step(60);
  EXPECT_NEAR(glm::distance(end->transform().position(), Vec3(5, 0, 20)), 0, 1e-3);
}

TEST(TubeRendererTest, RingsAroundThePoints) {
  TestRuntime rt;
  auto& tube = rt.scene().CreateObject("t").AddComponent<engine::TubeRenderer>();
  tube.sides = 8;
  tube.radius = 0.5f;
  tube.SetPoints({{0, 0, 0}});
  tube.Rebuild();
  EXPECT_TRUE(tube.indices().empty());
  tube.SetPoints({{0, 0, 0}, {0, 0, 5}, {0, 3, 9}});
  tube.Rebuild();
  ASSERT_EQ(tube.vertices().size(), 24u);
  EXPECT_EQ(tube.indices().size(), 2u * 8 * 6);
  for (int i = 0; i < 8; ++i)
    EXPECT_NEAR(glm::distance(tube.vertices()[i], Vec3(0, 0, 0)), 0.5f, 1e-4);
  tube.SetEnabled(false);
  EXPECT_FALSE(tube.drawn());
}

}  // namespace

namespace {

// A bot's hook on an object at (1, 1, 0), its end below it, and the tube it draws its line in.
struct BotHook {
  engine::GameObject& object;
  engine::GameObject* end;
  engine::TubeRenderer* tube;
  game::Hook* hook;
};
BotHook MakeBotHook(TestRuntime& rt, std::shared_ptr<tween::Curve> curve = nullptr) {
  auto& obj = rt.scene().CreateObject("Hook");
  obj.transform().SetPosition({1, 1, 0});
  auto* tube = &obj.AddComponent<engine::TubeRenderer>();
  auto* end = &rt.scene().CreateObject("HookEnd", &obj.transform());
  rt.scene().BeginCreationBatch();
  auto* hook = &obj.AddComponent<game::Hook>();
  hook->hookEnd = engine::Ref<engine::GameObject>(end);
  if (curve) hook->curve = std::move(curve);
  rt.scene().EndCreationBatch();
  return {obj, end, tube, hook};
}

// The same shot on a bot's hook and on the player's: the bot's sprung line is given to its tube
// as what maps it and worked out only when read (the picture reads the lines it may see), inside
// the sphere the tube is told; it comes out as the player's, worked out at once, and a release
// mid-spring freezes it.
struct SprungLineRun {
  std::vector<Vec3> sprung, frozen;
  bool pendingBeforeRead = false, insideBounds = true;
  explicit SprungLineRun(bool player) {
    TestRuntime rt;
    auto [obj, end, tube, hook] =
        MakeBotHook(rt, std::make_shared<tween::Curve>(
                            std::vector<tween::Key>{{0, 0, 0, 0}, {0.5f, 1, 0, 0}, {1, 0, 0, 0}}));
    hook->isPlayer = player;
    auto& target = rt.scene().CreateObject("Target");
    target.transform().SetPosition({3, 0, 10});
    rt.Step();
    hook->Attach(target);
    rt.Step(10);
    target.transform().SetPosition({4, 0, 12});
    rt.Step();
    pendingBeforeRead = tube->pending();
    const engine::TubeRenderer::Bounds b = tube->bounds();
    sprung = tube->points();
    for (const Vec3& p : sprung)
      insideBounds = insideBounds && glm::distance(p, b.centre) <= b.radius;
    hook->Detach();
    rt.Step(3);
    frozen = tube->points();
  }
};

TEST(BotLineTest, ASprungLineIsWorkedOutWhenReadAsThePlayersIsAndFreezesOnRelease) {
  SprungLineRun bot(false), player(true);
  ASSERT_EQ(bot.sprung.size(), 22u);
  EXPECT_TRUE(bot.pendingBeforeRead);
  EXPECT_TRUE(bot.insideBounds);
  ASSERT_EQ(player.sprung.size(), 22u);
  for (std::size_t i = 0; i < 22; ++i)
    EXPECT_EQ(std::memcmp(&bot.sprung[i], &player.sprung[i], sizeof(Vec3)), 0) << i;
  EXPECT_EQ(bot.frozen, bot.sprung);
  EXPECT_EQ(player.frozen, player.sprung);
}

// A bot's straight line, once the spring has settled, runs from both ends exactly, frame after
// frame as the target moves; the release home stows it, and a stowed line is not redrawn.
TEST(BotLineTest, AStraightLineRunsFromBothEndsUntilStowed) {
  TestRuntime rt;
  const BotHook made = MakeBotHook(rt);  // plain names: lambdas below capture them
  engine::GameObject& obj = made.object;
  engine::GameObject* end = made.end;
  engine::TubeRenderer* tube = made.tube;
  game::Hook* hook = made.hook;
  auto& car = rt.scene().CreateObject("Car");
  car.transform().SetPosition({3, 0, 10});
  car.transform().SetRotation(engine::Euler(0, 30, 0));
  auto& point = rt.scene().CreateObject("Point", &car.transform());
  point.transform().SetLocalPosition({1.5f, 1.6f, -3.4f});
  rt.Step();
  hook->Attach(point);
  rt.Step(60);
  ASSERT_FALSE(hook->animationRunning);
  auto expectStraight = [&] {
    ASSERT_EQ(tube->points().size(), 2u);
    EXPECT_EQ(tube->points()[0], obj.transform().position());
    EXPECT_EQ(tube->points()[1], end->transform().position());
  };
  expectStraight();
  car.transform().SetPosition({5, 0, 14});
  rt.Step(2);
  expectStraight();

  hook->Detach();
  rt.Step(40);
  EXPECT_FALSE(tube->enabled());
  EXPECT_EQ(end->transform().parent(), &obj.transform());
  const int stowed = tube->rebuilds();
  rt.Step(5);
  EXPECT_EQ(tube->rebuilds(), stowed);
}

// A line mapped a coordinate at a time comes out bit for bit as mapped point by point through
// the chain: turned, scaled (mirrored, flattened to zero) and far out levels, and chains deeper
// than it keeps.
TEST(LineChainTest, MapsALineAsThePoseChainDoesPointByPoint) {
  engine::Random random(17);
  auto r = [&](float lo, float hi) { return random.Range(lo, hi); };
  for (int depth : {1, 2, 3, 5, 8, 9, 11}) {
    TestRuntime rt;
    engine::Transform* t = nullptr;
    for (int k = 0; k < depth; ++k) {
      engine::Transform& next = rt.scene().CreateObject("level", t).transform();
      const float far = k == 0 ? 20000.f : 4.f;
      next.SetLocalPosition({r(-far, far), r(-far, far), r(-far, far)});
      next.SetLocalRotation(engine::Euler(r(-180, 180), r(-180, 180), r(-180, 180)));
      Vec3 scale(r(0.5f, 2.f), r(-2.f, -0.5f), r(0.5f, 2.f));
      if (k == 1) scale.z = 0;
      next.SetLocalScale(scale);
      t = &next;
    }
    const engine::PoseChain pose(*t);
    const game::LineChain line(*t);
    EXPECT_EQ(line.complete(), pose.complete()) << depth;
    game::LineChain::Scratch scratch;
    std::vector<Vec3> out;
    for (std::size_t n : {std::size_t{1}, std::size_t{7}, std::size_t{22}}) {
      const Vec3 from = t->position() + Vec3(r(-5, 5), r(-5, 5), r(-5, 5));
      const Vec3 to = from + Vec3(r(-40, 40), r(-10, 10), r(-40, 40));
      std::vector<float> xs;
      for (std::size_t i = 0; i < n; ++i) xs.push_back(r(-3, 3));
      line.MapLine(from, to, xs, scratch, out);
      ASSERT_EQ(out.size(), n);
      for (std::size_t i = 0; i < n; ++i) {
        const float share = static_cast<float>(i) / static_cast<float>(n);
        Vec3 local = pose.InverseTransformPoint(from + (to - from) * share);
        local.x = xs[i];
        const Vec3 expected = pose.TransformPoint(local);
        EXPECT_EQ(std::memcmp(&out[i], &expected, sizeof(Vec3)), 0)
            << depth << " " << n << " " << i;
      }
    }
  }
}

}  // namespace
