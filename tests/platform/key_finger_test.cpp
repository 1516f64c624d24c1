// The keys' finger: what steering and the hook key send the game, and a race played with them
// through the frame loop that replays in the simulator to the same JSON.
#include "platform/frontend/key_finger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/game_object.h"
#include "engine/runtime.h"
#include "game/race/game_manager.h"
#include "game/riders/player_controller.h"
#include "platform/frontend/game_loop.h"
#include "platform/headless/session.h"
#include "spline/road_spline.h"

namespace {

namespace fs = std::filesystem;
using engine::PointerAction;
using frontend::KeyFinger;
using nlohmann::json;

constexpr int kW = 600, kH = 1000;
constexpr float kTapX = 300, kTapY = 320;

std::vector<engine::PointerEvent> Steps(KeyFinger& k, int n) {
  std::vector<engine::PointerEvent> all;
  for (int i = 0; i < n; ++i)
    for (const auto& e : k.Step(kW, kH, kTapX, kTapY)) all.push_back(e);
  return all;
}

TEST(KeyFingerTest, SteeringPressesAtTheCentreSlidesOutAndBackAndStops) {
  KeyFinger k;  // half a screen width a second: 5 pixels a step here
  EXPECT_TRUE(Steps(k, 3).empty()) << "no key, no finger";
  k.SetSteer(1);
  auto out = Steps(k, 1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].action, PointerAction::Down);
  EXPECT_FLOAT_EQ(out[0].x, kW / 2.f);
  EXPECT_FLOAT_EQ(out[0].y, kH / 2.f);
  out = Steps(k, 10);
  ASSERT_EQ(out.size(), 10u);
  EXPECT_EQ(out[0].action, PointerAction::Move);
  EXPECT_FLOAT_EQ(out[0].x, kW / 2.f + 5);
  EXPECT_FLOAT_EQ(out[9].x, kW / 2.f + 50);
  // A full tilt stops at half a screen from where the finger went down, inside the screen.
  out = Steps(k, 120);
  EXPECT_FLOAT_EQ(out.back().x, static_cast<float>(kW));
  EXPECT_TRUE(Steps(k, 5).empty()) << "held at the edge, nothing moves";
  // Let go, it slides back to where it went down and rests there, still pressed.
  k.SetSteer(0);
  out = Steps(k, 200);
  EXPECT_FLOAT_EQ(out.back().x, kW / 2.f);
  for (const auto& e : out) EXPECT_EQ(e.action, PointerAction::Move);
  EXPECT_TRUE(k.held());
  // A stick half over settles at half the reach.
  k.SetSteer(-0.5f);
  out = Steps(k, 200);
  EXPECT_FLOAT_EQ(out.back().x, kW / 2.f - 0.25f * kW);
}

TEST(KeyFingerTest, TheHookKeyLiftsAHeldFingerAndTapsWhenNoneIsDown) {
  KeyFinger k;
  // Nothing down: a tap at the tap point, down then up a step later.
  k.Hook();
  auto out = Steps(k, 3);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].action, PointerAction::Down);
  EXPECT_EQ(out[1].action, PointerAction::Up);
  EXPECT_FLOAT_EQ(out[0].x, kTapX);
  EXPECT_FLOAT_EQ(out[1].y, kTapY);
  EXPECT_FALSE(k.held());
  // Steering: the hook key lifts the finger where it is (that shoots the hook).
  k.SetSteer(1);
  Steps(k, 5);
  k.Hook();
  out = Steps(k, 1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].action, PointerAction::Up);
  EXPECT_FLOAT_EQ(out[0].x, kW / 2.f + 20);
  // Still steering: the finger comes down again at the next step, a new press.
  out = Steps(k, 1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].action, PointerAction::Down);
  // A reset forgets the finger and the hook asked for: nothing lifts that the game let go.
  k.Hook();
  k.Reset();
  k.SetSteer(0);
  EXPECT_TRUE(Steps(k, 3).empty());
}

// The frame loop with the keys' finger fed before each step, as the window feeds it.
struct KeyLoop {
  KeyFinger keys;
  std::unique_ptr<frontend::GameLoop> loop;
  double now = 0;

  KeyLoop() {
    frontend::LoopOptions o;
    o.host.seed = 5;
    o.host.level = 0;
    o.host.assetsDir = fs::path(TOWLINE_SOURCE_DIR) / "assets";
    o.host.screenWidth = 540;
    o.host.screenHeight = 960;
    o.record = true;
    o.beforeStep = [this] {
      engine::PointerEvent tap = frontend::KeyTapPoint(loop->host());
      for (const auto& e : keys.Step(loop->screenWidth(), loop->screenHeight(), tap.x, tap.y)) {
        if (e.action == PointerAction::Down) loop->PointerDown(e.x, e.y);
        if (e.action == PointerAction::Move) loop->PointerMove(e.x, e.y);
        if (e.action == PointerAction::Up) loop->PointerUp(e.x, e.y);
      }
    };
    content::Problems problems;
    loop = frontend::GameLoop::Create(o, problems);
    EXPECT_TRUE(problems.empty()) << problems.ToString();
    loop->Frame(now);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) loop->Frame(now += 1.0001 / 60.0);
  }
  template <class F>
  bool FramesUntil(F done, int limit) {
    for (int i = 0; i < limit && !done(); ++i) Frames(1);
    return done();
  }
  game::PlayerController& player() {
    return *loop->host().scene().FindObjectOfType<game::GameManager>()->player;
  }
  float RiderOffset() {
    auto& gm = *loop->host().scene().FindObjectOfType<game::GameManager>();
    engine::Vec3 p = gm.player->transform().position();
    spline::Sample s = gm.spline->Project(p);
    return glm::dot(p - s.position, s.right());
  }
};

json Replay(const headless::Recording& r) {
  fs::path file =
      fs::temp_directory_path() / ("towline-key-finger-" + std::to_string(::getpid()) + ".json");
  std::ofstream(file) << r.ToJson().dump();
  headless::SessionOptions s;
  s.assetsDir = fs::path(TOWLINE_SOURCE_DIR) / "assets";
  s.driver = headless::Driver::Replay;
  s.inputFile = file;
  content::Problems problems;
  json out = headless::RunSession(s, problems);
  EXPECT_TRUE(problems.empty()) << problems.ToString();
  fs::remove(file);
  return out;
}

// The hook key starts the race from the menu, hooks what lights up, steering turns the rider
// right until it leaves the road; the session's recording replays to the same race.
TEST(KeyFingerTest, ARacePlayedWithTheKeysReplaysInTheSimulator) {
  KeyLoop l;
  l.Frames(30);
  l.keys.Hook();
  ASSERT_TRUE(l.FramesUntil([&] { return l.loop->host().phase() == headless::Phase::Race; }, 10))
      << "the hook key taps the start button";
  ASSERT_TRUE(l.FramesUntil([&] { return l.player().selectedHookable.get() != nullptr; }, 600));
  l.keys.Hook();
  l.Frames(3);
  EXPECT_EQ(l.player().state, game::PlayerBase::State::Attached) << "a tap hooks what lights up";
  l.keys.Hook();  // let go
  l.Frames(3);
  float offset = l.RiderOffset();
  l.keys.SetSteer(1);
  l.Frames(40);
  EXPECT_GT(l.RiderOffset(), offset + 1.f) << "steering right turns the rider right";
  ASSERT_TRUE(l.FramesUntil([&] { return !l.loop->reports().empty(); }, 60 * 60))
      << "the rider should leave the road and the race end";
  EXPECT_EQ(l.loop->reports()[0]["result"], "lose");
  EXPECT_EQ(Replay(l.loop->recording()), l.loop->reports()[0]);
}

}  // namespace
