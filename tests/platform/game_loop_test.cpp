// The frame loop the windowed front ends share, driven by a clock the test holds: fixed steps,
// stalls, pause, and sessions that replay in the simulator to the same JSON.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/game_object.h"
#include "engine/runtime.h"
#include "engine/services.h"
#include "engine/ui_input.h"
#include "game/race/game_manager.h"
#include "game/race/pause_layout.h"
#include "game/race/screens.h"
#include "game/race/settings.h"
#include "game/riders/player_controller.h"
#include "platform/frontend/game_loop.h"
#include "platform/headless/session.h"
#include "spline/road_spline.h"

namespace {

namespace fs = std::filesystem;
using frontend::GameLoop;
using headless::Phase;
using nlohmann::json;

constexpr double kFrame = 1.0 / 60.0;

struct Loop {
  std::unique_ptr<GameLoop> loop;
  double now = 0;

  explicit Loop(frontend::LoopOptions o) {
    o.host.assetsDir = fs::path(TOWLINE_SOURCE_DIR) / "assets";
    o.host.screenWidth = 540;
    o.host.screenHeight = 960;
    content::Problems problems;
    loop = GameLoop::Create(o, problems);
    EXPECT_TRUE(problems.empty()) << problems.ToString();
    loop->Frame(now);
  }
  frontend::FrameOutcome Advance(double seconds) {
    now += seconds;
    return loop->Frame(now);
  }
  // One display frame of a 60 Hz screen (a hair long, so rounding never drops a step).
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Advance(kFrame * 1.0001);
  }
  template <class F>
  bool FramesUntil(F done, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      Frames(1);
    }
    return done();
  }
  std::int64_t frame() { return loop->host().runtime().time().frameCount; }
  Phase phase() { return loop->host().phase(); }
  engine::Vec2 ButtonCentre(const std::string& action) {
    std::vector<engine::UIButton*> buttons =
        loop->host().scene().FindObjectsOfType<engine::UIButton>();
    for (engine::UIButton* b : buttons)
      if (b->action == action)
        return engine::ScreenRectOf(*b, loop->screenWidth(), loop->screenHeight()).centre;
    ADD_FAILURE() << "no button for " << action;
    return {};
  }
  void Tap(const std::string& action) {
    engine::Vec2 c = ButtonCentre(action);
    loop->PointerDown(c.x, c.y);
    Frames(2);
    loop->PointerUp(c.x, c.y);
    Frames(2);
  }
  // A tap in the middle of a place on the screen (a frame down, a frame up).
  void TapRect(const engine::ScreenRect& r) {
    loop->PointerDown(r.centre.x, r.centre.y);
    Frames(1);
    loop->PointerUp(r.centre.x, r.centre.y);
    Frames(1);
  }
  // The rider's distance right of the road's centre line.
  float RiderOffset() {
    auto& gm = *loop->host().scene().FindObjectOfType<game::GameManager>();
    engine::Vec3 p = gm.player->transform().position();
    spline::Sample s = gm.spline->Project(p);
    return glm::dot(p - s.position, s.right());
  }
  std::vector<std::string> Actions() {
    std::vector<std::string> out;
    for (const auto& e : loop->host().events()) out.push_back(e.action);
    return out;
  }
};

frontend::LoopOptions Options() {
  frontend::LoopOptions o;
  o.host.seed = 5;
  o.record = true;
  return o;
}

json Replay(const headless::Recording& r) {
  // Each test runs in a process of its own, beside the others: its own file.
  fs::path file = fs::temp_directory_path() /
                  ("towline-loop-test-recording-" + std::to_string(::getpid()) + ".json");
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

TEST(GameLoopTest, TheClockRunsFixedStepsAndAStallIsNotReplayed) {
  Loop l(Options());
  EXPECT_EQ(l.frame(), 0);
  EXPECT_EQ(l.Advance(kFrame / 2).steps, 0);
  EXPECT_EQ(l.Advance(kFrame * 2).steps, 2);  // a slow frame catches up
  EXPECT_EQ(l.Advance(10.0).steps, 4);        // a stall: a few steps, the rest dropped
  EXPECT_EQ(l.Advance(kFrame).steps, 1);
  EXPECT_EQ(l.frame(), 7);
  EXPECT_EQ(l.Advance(-1.0).steps, 0);  // a clock that steps back owes nothing
  EXPECT_EQ(l.frame(), 7);
}

TEST(GameLoopTest, ADisplayAtTheStepRateGetsOneStepEveryFrameDespiteJitter) {
  Loop l(Options());
  l.Advance(kFrame);  // the worst phase: the display's frames fall right on the step boundaries
  for (int i = 0; i < 200; ++i) {
    double jitter = (i % 2 ? 0.0004 : -0.0004) * ((i % 5) / 4.0);
    ASSERT_EQ(l.Advance(kFrame + jitter).steps, 1) << "frame " << i;
  }
}

TEST(GameLoopTest, PauseHoldsTheGameAndThePressThatResumesNeverReachesIt) {
  Loop l(Options());
  l.Frames(30);
  l.Tap("UIManager.StartGame");
  ASSERT_EQ(l.phase(), Phase::Race);
  engine::Vec2 centre(270, 300);
  l.loop->PointerDown(centre.x, centre.y);
  l.Frames(5);

  l.loop->Pause();
  EXPECT_TRUE(l.loop->paused());
  std::int64_t at = l.frame();
  EXPECT_TRUE(l.Advance(kFrame).redraw);  // the overlay is drawn once
  for (int i = 0; i < 100; ++i) {
    frontend::FrameOutcome out = l.Advance(0.1);
    EXPECT_EQ(out.steps, 0);
    EXPECT_FALSE(out.redraw);
  }
  EXPECT_EQ(l.frame(), at);

  std::size_t eventsBefore = l.Actions().size();
  l.loop->PointerDown(10, 10);  // resumes
  EXPECT_FALSE(l.loop->paused());
  l.loop->PointerMove(400, 10);
  l.loop->PointerUp(400, 10);
  // Ten paused seconds are not owed: the clock starts again from the resume.
  EXPECT_EQ(l.Advance(5.0).steps, 0);
  EXPECT_EQ(l.Advance(kFrame * 1.0001).steps, 1);
  // The held finger was forgotten (not lifted: no hook) when the game paused; the resuming
  // press went nowhere.
  std::vector<std::string> actions = l.Actions();
  ASSERT_EQ(actions.size(), eventsBefore + 1);
  EXPECT_EQ(actions.back(), "cancel");

  l.loop->TogglePause();
  EXPECT_TRUE(l.loop->paused());
  l.loop->TogglePause();
  EXPECT_FALSE(l.loop->paused());
}

TEST(GameLoopTest, ThePauseButtonAndPanelAreTheUIsAndNeverReachTheGame) {
  Loop l(Options());
  l.Frames(30);
  EXPECT_FALSE(l.loop->pauseButtonShown());  // nothing to pause on the menu
  l.Tap("UIManager.StartGame");
  ASSERT_EQ(l.phase(), Phase::Race);
  ASSERT_TRUE(l.loop->pauseButtonShown());
  const game::PauseLayout layout = game::LayOutPause(l.loop->screenWidth(), l.loop->screenHeight());
  std::size_t eventsBefore = l.Actions().size();
  const float offset = l.RiderOffset();

  l.TapRect(layout.button);
  EXPECT_TRUE(l.loop->paused());
  EXPECT_FALSE(l.loop->pauseButtonShown());
  // The toggles flip their setting and keep the game paused; a tap on the card between the
  // buttons does nothing.
  engine::Preferences& prefs = l.loop->host().preferences();
  for (std::string_view key : {game::kSoundSetting, game::kHapticsSetting}) {
    const engine::ScreenRect& r = key == game::kSoundSetting ? layout.sound : layout.haptics;
    const bool was = game::SettingOn(&prefs, key);
    l.TapRect(r);
    EXPECT_EQ(l.loop->SettingOn(key), !was) << key;
    EXPECT_TRUE(l.loop->paused()) << key;
    l.TapRect(r);
    EXPECT_EQ(l.loop->SettingOn(key), was) << key;
  }
  l.TapRect({{layout.card.centre.x, layout.card.centre.y + layout.card.size.y * 0.45f}, {1, 1}});
  EXPECT_TRUE(l.loop->paused());
  l.TapRect(layout.resume);
  EXPECT_FALSE(l.loop->paused());
  l.Frames(10);
  // Not one press of the button or the panel reached the rider: no event, no steer.
  EXPECT_EQ(l.Actions().size(), eventsBefore);
  EXPECT_FLOAT_EQ(l.RiderOffset(), offset);

  // A finger held on the road when the game pauses is forgotten, not lifted.
  l.loop->PointerDown(270, 300);
  l.Frames(3);
  l.loop->Pause();
  l.Frames(1);
  l.loop->PointerUp(270, 300);
  l.TapRect(layout.resume);
  l.Frames(2);
  std::vector<std::string> actions = l.Actions();
  ASSERT_FALSE(actions.empty());
  EXPECT_EQ(actions.back(), "cancel");
}

TEST(GameLoopTest, APressAndTheDragAfterItInOneDisplayFrameReachTheGameInTwoSteps) {
  Loop l(Options());
  l.Frames(30);
  l.Tap("UIManager.StartGame");
  l.loop->PointerDown(270, 300);
  l.loop->PointerMove(370, 300);
  l.loop->PointerMove(470, 300);
  l.Frames(2);
  const auto& events = l.loop->host().events();
  ASSERT_GE(events.size(), 3u);
  const auto* e = &events[events.size() - 3];
  EXPECT_EQ(e[0].action, "down");
  EXPECT_EQ(e[0].x, 270);
  EXPECT_EQ(e[1].action, "drag");
  EXPECT_EQ(e[1].frame, e[0].frame + 1);
  EXPECT_EQ(e[2].frame, e[1].frame);
}

// A person's race: a late start, a long drag to the right that turns the rider right until it
// leaves the road, a pause and a resize on the way. The recording replays to the same JSON.
TEST(GameLoopTest, APersonsRaceReplaysInTheSimulator) {
  Loop l(Options());
  l.Frames(47);
  l.Tap("UIManager.StartGame");
  ASSERT_EQ(l.phase(), Phase::Race);
  l.Frames(60);
  float offset = l.RiderOffset();
  l.loop->PointerDown(270, 300);
  for (int x = 270; x <= 470; x += 20) {
    l.loop->PointerMove(static_cast<float>(x), 300);
    l.Frames(1);
  }
  l.Frames(20);
  EXPECT_GT(l.RiderOffset(), offset + 1.f) << "a drag to the right turns the rider right";
  l.loop->Resize(600, 900);
  l.Frames(3);
  l.loop->Pause();
  l.Advance(3.0);
  l.loop->PointerDown(5, 5);
  l.loop->PointerUp(5, 5);
  l.loop->PointerDown(300, 300);
  l.loop->PointerMove(360, 300);
  ASSERT_TRUE(l.FramesUntil([&] { return !l.loop->reports().empty(); }, 60 * 60))
      << "the rider should leave the road and the race end";
  EXPECT_EQ(l.loop->reports()[0]["result"], "lose");
  EXPECT_EQ(Replay(l.loop->recording()), l.loop->reports()[0]);
}

// The pause panel's RESTART gives the race under way up and plays its level again from the
// menu, even where the save draws a level at random (past the last one); nothing is won or
// lost, and the race played again sends the start report every race start sends. The panel's
// taps never reach the rider, and the session replays in the simulator, restart and all.
TEST(GameLoopTest, RestartPlaysTheSameLevelAgainAndReplaysInTheSimulator) {
  frontend::LoopOptions o = Options();
  o.host.progress = 25;
  engine::RecordingAnalytics analytics;
  o.host.analytics = &analytics;
  Loop l(o);
  const game::PauseLayout layout = game::LayOutPause(l.loop->screenWidth(), l.loop->screenHeight());
  // Paused on the menu there is nothing to give up: RESTART is dimmed and does nothing.
  l.Frames(30);
  l.loop->Pause();
  EXPECT_FALSE(l.loop->overlay().restartOn);
  const int loads = l.loop->host().runtime().sceneLoads();
  l.TapRect(layout.restart);
  EXPECT_TRUE(l.loop->paused());
  EXPECT_EQ(l.loop->host().runtime().sceneLoads(), loads);
  l.loop->Resume();

  l.Tap("UIManager.StartGame");
  l.Frames(90);
  ASSERT_EQ(l.phase(), Phase::Race);
  const std::string level = l.loop->host().levelName();
  const std::size_t eventsBefore = l.Actions().size();
  l.TapRect(layout.button);
  ASSERT_TRUE(l.loop->paused());
  EXPECT_TRUE(l.loop->overlay().restartOn);
  l.TapRect(layout.restart);
  EXPECT_FALSE(l.loop->paused());
  EXPECT_EQ(l.phase(), Phase::Menu);
  EXPECT_EQ(l.loop->host().levelName(), level);
  const std::vector<std::string> actions = l.Actions();
  EXPECT_EQ(
      std::vector<std::string>(actions.begin() + static_cast<long>(eventsBefore), actions.end()),
      std::vector<std::string>{"restart"});
  ASSERT_EQ(l.loop->reports().size(), 1u);
  const json given = l.loop->reports()[0];
  EXPECT_EQ(given["result"], "restart");
  EXPECT_EQ(given["storedLevel"], (json{{"before", 25}, {"after", 25}}));
  EXPECT_EQ(given["events"]["analytics"], (json{{"gameStarted", 1}, {"gameFinished", 0}}));

  // The race again, to its end: a drag to the right takes the rider off the road.
  l.Frames(30);
  l.Tap("UIManager.StartGame");
  EXPECT_EQ(l.loop->host().levelName(), level);
  l.loop->PointerDown(270, 300);
  for (int x = 270; x <= 470; x += 20) {
    l.loop->PointerMove(static_cast<float>(x), 300);
    l.Frames(1);
  }
  ASSERT_TRUE(l.FramesUntil([&] { return l.loop->reports().size() == 2; }, 60 * 60));
  EXPECT_EQ(l.loop->reports()[1]["result"], "lose");
  std::vector<std::string> sent;
  for (const auto& r : analytics.reports) sent.push_back(r.event + " " + r.level);
  EXPECT_EQ(sent,
            (std::vector<std::string>{"game_started 25", "game_started 25", "game_finished "}));

  headless::Recording r = l.loop->recording();
  EXPECT_EQ(r.races, 2);
  json replay = Replay(r);
  ASSERT_TRUE(replay.contains("races")) << replay.dump();
  EXPECT_EQ(replay["races"], json(l.loop->reports()));
}

// The autopilot in the window: two races, the continue button between them, a resize in the
// middle of the first. Both races replay to the same JSON.
TEST(GameLoopTest, AnAutopilotSessionOfTwoRacesReplaysInTheSimulator) {
  frontend::LoopOptions o = Options();
  o.autopilot = true;
  o.host.level = 0;
  Loop l(o);
  l.Frames(400);
  l.loop->Resize(720, 1280);
  ASSERT_TRUE(l.FramesUntil([&] { return l.loop->reports().size() == 2; }, 60 * 200))
      << l.loop->reports().size() << " races reported";
  headless::Recording r = l.loop->recording();
  EXPECT_EQ(r.races, 2);
  EXPECT_EQ(r.levelHashes.size(), 2u);  // a replay on changed level data is refused
  json replay = Replay(r);
  ASSERT_TRUE(replay.contains("races")) << replay.dump();
  EXPECT_EQ(replay["races"][0], l.loop->reports()[0]);
  EXPECT_EQ(replay["races"][1], l.loop->reports()[1]);
  EXPECT_EQ(l.loop->reports()[1]["events"]["analytics"]["gameStarted"], 1);
}

// The window and the simulator play races by one protocol: the autopilot's two races in the
// window are the simulator's, the continue tap and the second race's clock included.
TEST(GameLoopTest, TheWindowsAutopilotPlaysTheSimulatorsRaces) {
  frontend::LoopOptions o = Options();
  o.autopilot = true;
  o.host.level = 0;
  Loop l(o);
  ASSERT_TRUE(l.FramesUntil([&] { return l.loop->reports().size() == 2; }, 60 * 200));
  headless::SessionOptions s;
  s.assetsDir = fs::path(TOWLINE_SOURCE_DIR) / "assets";
  s.seed = o.host.seed;
  s.level = 0;
  s.races = 2;
  s.screenWidth = 540;
  s.screenHeight = 960;
  s.driver = headless::Driver::Autopilot;
  content::Problems problems;
  json sim = headless::RunSession(s, problems);
  ASSERT_TRUE(problems.empty()) << problems.ToString();
  EXPECT_EQ(sim["races"][0], l.loop->reports()[0]);
  EXPECT_EQ(sim["races"][1], l.loop->reports()[1]);
}

TEST(GameLoopTest, QuitAfterRaceFinishesAtTheFirstReport) {
  frontend::LoopOptions o = Options();
  o.autopilot = true;
  o.quitAfterRace = true;
  o.host.level = 0;
  Loop l(o);
  ASSERT_TRUE(l.FramesUntil([&] { return !l.loop->reports().empty(); }, 60 * 120));
  EXPECT_EQ(l.phase(), Phase::GameOver);
  EXPECT_TRUE(l.Advance(kFrame).finished);
  std::int64_t at = l.frame();
  l.Frames(10);
  EXPECT_EQ(l.frame(), at);
}

}  // namespace
