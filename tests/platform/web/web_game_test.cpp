// The page's game loop on the shipped assets: hiding the page pauses a race and a tap resumes
// it without reaching the game; a lost context stops the drawing but not the race.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/runtime.h"
#include "platform/web/web_game.h"

namespace {

// AnimationFrame is given the time since the last frame, not a clock reading, so the same value
// can be passed again and again.
constexpr double kFrame = 1.0 / 60;

struct Page {
  explicit Page(web::PageOptions page = {}) {
    web::WebGame::Options o;
    o.page = page;
    o.seed = 5;
    o.assetsDir = std::string(TOWLINE_SOURCE_DIR) + "/assets";
    o.viewport = web::ViewportFor(390, 844, 3);
    content::Problems problems;
    game = web::WebGame::Create(o, problems);
    EXPECT_TRUE(problems.empty());
    game->SetDraw([this](engine::Scene&, int w, int h, const render::Overlay& overlay) {
      ++draws;
      lastSize = {w, h};
      lastOverlay = overlay;
    });
    game->host().runtime().input().onEvent = [this](const engine::PointerEvent& e) {
      applied.push_back(e.action);
    };
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) game->AnimationFrame(kFrame);
  }
  std::int64_t steps() { return game->host().runtime().time().frameCount; }
  void Tap(double x, double y) {
    web::Touch t{1, true, x, y};
    game->pointer().OnTouch(web::TouchPhase::Start, {&t, 1});
    Frames(1);
    game->pointer().OnTouch(web::TouchPhase::End, {&t, 1});
    Frames(1);
  }
  // Taps the button bound to `action` where the page says it is.
  void TapAction(const std::string& action) {
    const nlohmann::json state = game->State();
    for (const auto& b : state["buttons"])
      if (b["action"] == action) return Tap(b["x"].get<double>(), b["y"].get<double>());
    ADD_FAILURE() << "no button for " << action;
  }
  void StartRace() {
    Frames(25);
    TapAction("UIManager.StartGame");
    Frames(30);
    ASSERT_EQ(game->host().phase(), headless::Phase::Race);
  }

  std::unique_ptr<web::WebGame> game;
  int draws = 0;
  std::pair<int, int> lastSize;
  render::Overlay lastOverlay;
  std::vector<engine::PointerAction> applied;
};

TEST(WebGame, AHiddenRacePausesAndTheTapThatResumesIsNotPlayed) {
  Page p;
  p.StartRace();
  EXPECT_EQ(p.lastSize, std::make_pair(780, 1688));
  p.game->SetHidden(true);
  const auto steps = p.steps();
  const int draws = p.draws;
  p.Frames(30);
  EXPECT_EQ(p.steps(), steps);
  EXPECT_EQ(p.draws, draws);

  p.game->SetHidden(false);
  p.Frames(30);
  EXPECT_EQ(p.steps(), steps) << "shown again, the race waits for the player";
  EXPECT_GT(p.draws, draws) << "the paused picture is drawn again";
  EXPECT_TRUE(p.lastOverlay.paused);

  p.applied.clear();
  p.Tap(195, 780);  // beside the pause panel
  EXPECT_FALSE(p.game->paused());
  EXPECT_TRUE(p.applied.empty()) << "the resuming tap never reaches the rider";
  EXPECT_LE(p.steps(), steps + 1) << "no catch-up for the paused time";
  const auto resumed = p.steps();
  p.Frames(10);
  EXPECT_EQ(p.steps(), resumed + 10);
  EXPECT_FALSE(p.lastOverlay.paused);

  p.Tap(195, 420);  // now a tap is the player's again
  EXPECT_EQ(p.applied, (std::vector{engine::PointerAction::Down, engine::PointerAction::Up}));
}

TEST(WebGame, AFingerDownWhenThePageHidesIsForgottenNotLifted) {
  Page p;
  p.StartRace();
  p.applied.clear();
  web::Touch held{1, true, 195, 600};
  p.game->pointer().OnTouch(web::TouchPhase::Start, {&held, 1});
  p.Frames(5);
  p.game->SetHidden(true);
  p.game->pointer().OnTouch(web::TouchPhase::End, {&held, 1});  // lifted while hidden
  p.game->SetHidden(false);
  EXPECT_TRUE(p.game->paused());
  p.Tap(195, 780);  // beside the pause panel
  EXPECT_FALSE(p.game->paused());
  p.Frames(2);
  EXPECT_EQ(p.applied, (std::vector{engine::PointerAction::Down, engine::PointerAction::Cancel}))
      << "the held finger was forgotten, never released (no hook); the resuming tap never "
         "reached the game";
  EXPECT_FALSE(p.game->host().runtime().input().pointerHeld());
  p.Tap(195, 420);  // the next tap is the player's: the old finger no longer owns the pointer
  EXPECT_EQ(p.applied.size(), 4u);
}

TEST(WebGame, TheSecondFingerTakesOverAsANewPressWhenTheFirstLifts) {
  Page p;
  p.StartRace();
  p.applied.clear();
  using P = web::TouchPhase;
  auto touch = [&](P phase, std::vector<web::Touch> t) {
    p.game->pointer().OnTouch(phase, t);
    p.Frames(1);
  };
  // As a browser lists them: every finger down, the ones the event is about marked.
  touch(P::Start, {{1, true, 195, 600}});
  touch(P::Start, {{1, false, 195, 600}, {2, true, 300, 650}});
  touch(P::Move, {{1, false, 195, 600}, {2, true, 280, 650}});
  touch(P::End, {{1, true, 195, 600}, {2, false, 280, 650}});
  touch(P::Move, {{2, true, 290, 650}});
  using A = engine::PointerAction;
  EXPECT_EQ(p.applied, (std::vector{A::Down, A::Up, A::Down, A::Move}));
  EXPECT_TRUE(p.game->host().runtime().input().pointerHeld());
  EXPECT_FLOAT_EQ(p.game->host().runtime().input().pointerDownX(), 560);
}

TEST(WebGame, A60HzDisplayWithJitterStepsOncePerFrame) {
  // Animation frames a hair early and late (as a phone's display delivers them) must not turn
  // into a frame with no step and one with two: the race would stutter.
  Page p;
  p.Frames(10);
  std::vector<int> steps;
  for (int i = 0; i < 120; ++i) {
    const auto before = p.steps();
    // Frames alternate between about 16.62 and 16.72 ms around a step of 16.67. Each pair adds up
    // to two exact steps, so the jitter never builds up into real lag.
    p.game->AnimationFrame(kFrame * (i % 2 ? 1.003 : 0.997));
    steps.push_back(static_cast<int>(p.steps() - before));
  }
  // Counts the frames that took exactly one step. The total of 120 alone would not do, since a
  // frame with none and one with two add up to the same.
  EXPECT_EQ(std::count(steps.begin(), steps.end(), 1), 120);
}

TEST(WebGame, OnlyARaceIsPausedByHiding) {
  Page p;
  p.Frames(5);
  p.game->SetHidden(true);
  p.game->SetHidden(false);
  EXPECT_FALSE(p.game->paused());
  const auto steps = p.steps();
  p.Frames(60);
  // The tolerance of one allows for rounding where a frame falls right on a step boundary.
  EXPECT_NEAR(static_cast<double>(p.steps() - steps), 60, 1) << "the menu goes on at once";
}

TEST(WebGame, ALostContextPausesTheRaceUntilItIsBackAndTapped) {
  Page p;
  p.StartRace();
  p.game->ContextLost();
  const int draws = p.draws;
  const auto steps = p.steps();
  p.Frames(20);
  EXPECT_EQ(p.draws, draws);
  EXPECT_EQ(p.steps(), steps) << "nobody can see the race: it must not run on blind";
  p.game->ContextRestored();
  p.Frames(3);
  EXPECT_EQ(p.draws, draws + 1) << "drawn again at once, paused";
  EXPECT_TRUE(p.lastOverlay.paused);
  EXPECT_EQ(p.steps(), steps);
  p.Tap(195, 780);  // beside the pause panel
  p.Frames(10);
  EXPECT_GE(p.steps(), steps + 10);
  EXPECT_EQ(p.game->host().phase(), headless::Phase::Race);
}

TEST(WebGame, TheFrameTimeSettingShowsTheFrameInterval) {
  Page p;
  p.Frames(3);
  EXPECT_EQ(p.lastOverlay.info, "");
  p.game->host().preferences().SetInt("FrameTime", 1);
  p.Frames(200);
  // rfind with a start position of 0 tests for a prefix, so the text may go on after the number. A
  // frame of 1/60 s is 16.67 ms, shown as 16.7.
  EXPECT_EQ(p.lastOverlay.info.rfind("FRAME 16.7 MS", 0), 0u) << p.lastOverlay.info;
}

TEST(WebGame, StateSaysWhereThePageIsAndWhereItsButtonsAre) {
  Page p;
  p.Frames(3);
  nlohmann::json s = p.game->State();
  EXPECT_EQ(s["phase"], "menu");
  // Points into s, which is replaced further down. The position is copied into x and y before
  // that, and start must not be used afterwards.
  const nlohmann::json* start = nullptr;
  for (const auto& b : s["buttons"])
    if (b["action"] == "UIManager.StartGame") start = &b;
  ASSERT_NE(start, nullptr) << s["buttons"].dump();
  double x = (*start)["x"], y = (*start)["y"];
  // The limits are the CSS size of the page. A position in backing pixels could run up to 780 and
  // 1688 and would miss when tapped.
  EXPECT_GT(x, 0);
  EXPECT_LT(x, 390);
  EXPECT_GT(y, 0);
  EXPECT_LT(y, 844);
  p.Tap(x, y);  // a finger on that spot starts the race
  p.Frames(2);
  s = p.game->State();
  EXPECT_EQ(s["phase"], "race");
  for (const char* key :
       {"result", "place", "frames", "standings", "events", "yaw", "towed", "storedLevel", "level"})
    EXPECT_TRUE(s.contains(key)) << key;
}

}  // namespace
