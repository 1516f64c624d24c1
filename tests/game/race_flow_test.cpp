// Level choice, race start and end, the stored level number, reloads and the screens.
#include <gtest/gtest.h>

#include <climits>

#include "engine/ui_animation.h"
#include "game/race/name_list.h"
#include "game_fixture.h"

namespace {

using game_testing::GameWorld;
using game_testing::LevelSetup;
using game_testing::MakeLevel;

// Template i is named "level" plus i, so the name of the spawned root tells which index was
// chosen.
std::vector<engine::TemplateRef> Levels(int n) {
  std::vector<engine::TemplateRef> out;
  for (int i = 0; i < n; ++i) out.push_back(MakeLevel("level" + std::to_string(i), LevelSetup{}));
  return out;
}

// Returns an empty string when there is no level root, so a comparison fails with a readable
// message instead of dereferencing null.
std::string SpawnedLevel() {
  auto* root = game::GameManager::Instance().levelRoot();
  return root ? root->name() : "";
}

TEST(RaceFlowTest, FirstRunPlaysLevelZero) {
  auto levels = Levels(3);
  GameWorld w([&](game::GameManager& gm) { gm.levels = levels; });
  EXPECT_EQ(w.gm().level, 0);
  EXPECT_EQ(SpawnedLevel(), "level0");
  EXPECT_EQ(w.rt.runtime.time().targetFrameRate, 60);
  EXPECT_TRUE(w.gm().player);
  EXPECT_NEAR(w.gm().splineWidth, 500, 1e-2);
  w.rt.Step();
  auto* label = w.rt.scene().Find("LevelLabel")->GetComponent<engine::UIText>();
  // The label counts from one while the stored number counts from zero, so level 0 shows as 1.
  EXPECT_EQ(label->text, "LEVEL 1");
  w.ui().StartGame();
  // ASSERT, because the next lines index the first report.
  ASSERT_EQ(w.services().analytics.reports.size(), 1u);
  EXPECT_EQ(w.services().analytics.reports[0].event, "game_started");
  EXPECT_EQ(w.services().analytics.reports[0].level, "0");
  EXPECT_FALSE(w.ui().menuPanel->activeSelf());
  EXPECT_TRUE(w.ui().playPanel->activeSelf());
}

TEST(RaceFlowTest, PastTheLastTemplateDrawsOneAtRandomOnEveryLoad) {
  auto levels = Levels(10);
  GameWorld w([&](game::GameManager& gm) { gm.levels = levels; });
  // Ten templates have indices 0 to 9, so 10 is the first number without one of its own. GameWorld
  // has already loaded a level by now, so the value takes effect only at the reload in the loop.
  w.services().preferences.SetInt("Level", 10);
  std::set<std::string> seen;
  for (int i = 0; i < 30; ++i) {
    w.rt.runtime.RequestReload();
    EXPECT_EQ(w.gm().level, 10);
    seen.insert(SpawnedLevel());
  }
  // The level number stays at 10 while the template varies. Asking for more than three different
  // names in 30 loads leaves plenty of room for repeats, yet fails if the choice sticks to one
  // template.
  EXPECT_GT(seen.size(), 3u);
}

TEST(RaceFlowTest, AWinStoresTheNextLevelAndALossStoresNothing) {
  auto levels = Levels(5);
  GameWorld w([&](game::GameManager& gm) { gm.levels = levels; });
  w.services().preferences.SetInt("Level", 3);
  w.rt.runtime.RequestReload();
  w.gm().GameOver(false);
  EXPECT_EQ(w.services().preferences.GetInt("Level"), 3);
  EXPECT_EQ(w.gm().level, 3);
  EXPECT_EQ(w.ui().annotation->text, "YOU LOSE!!!");
  EXPECT_EQ(w.ui().buttonText->text, "TRY AGAIN");
  EXPECT_TRUE(w.ui().gameOverPanel->activeSelf());

  // The win follows the loss on the same manager with no reload between, and each call adds its
  // own report, so the win is the second one.
  w.gm().GameOver(true);
  EXPECT_EQ(w.services().preferences.GetInt("Level"), 4);
  // The manager's number moves on together with the stored one, while the old scene is still up.
  // The spawned level changes only with the reload below.
  EXPECT_EQ(w.gm().level, 4);
  EXPECT_EQ(w.ui().annotation->text, "YOU WIN!!!");
  EXPECT_EQ(w.ui().buttonText->text, "CONTINUE");
  auto& reports = w.services().analytics.reports;
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].event, "game_finished");
  EXPECT_TRUE(reports[1].win);
  EXPECT_EQ(reports[1].score, 0);

  // The game-over button reloads; the new scene plays the stored level.
  w.ui().LoadLevel();
  EXPECT_EQ(w.gm().level, 4);
  // With five templates index 4 is the last that has its own, so the name is certain here and not
  // a random draw.
  EXPECT_EQ(SpawnedLevel(), "level4");
  w.rt.Step();
  EXPECT_EQ(w.rt.scene().Find("LevelLabel")->GetComponent<engine::UIText>()->text, "LEVEL 5");
}

// A stored number no player can reach is a damaged save: it reads as level 0 (template 0), and
// the next win writes 1 over it. The top of the range stays put on a win instead of overflowing.
TEST(RaceFlowTest, AStoredLevelOutOfRangeReadsAsNoProgress) {
  auto levels = Levels(3);
  GameWorld w([&](game::GameManager& gm) { gm.levels = levels; });
  struct Case {
    int stored, level, afterWin;
  };
  const int top = game::GameManager::kMaxLevel;
  // top + 1 is computed as an int, so kMaxLevel has to stay below INT_MAX. The row with 2 is the
  // ordinary case for comparison: it is read back as it stands and a win stores 3.
  for (Case c : {Case{-1, 0, 1}, Case{INT_MIN, 0, 1}, Case{INT_MAX, 0, 1}, Case{top + 1, 0, 1},
                 Case{top, top, top}, Case{2, 2, 3}}) {
    // Adds the stored value to the message of a failure, since all rows share the same checks.
    SCOPED_TRACE(c.stored);
    // Each row overwrites what the previous row's win stored, so the rows do not depend on their
    // order.
    w.services().preferences.SetInt("Level", c.stored);
    w.rt.runtime.RequestReload();
    EXPECT_EQ(w.gm().level, c.level);
    if (c.level == 0) {
      EXPECT_EQ(SpawnedLevel(), "level0");
    }
    w.gm().GameOver(true);
    EXPECT_EQ(w.services().preferences.GetInt("Level"), c.afterWin);
  }
}

TEST(RaceFlowTest, ForceLevelReplacesTheTemplateButNotTheNumber) {
  auto levels = Levels(3);
  auto forced = MakeLevel("forced", LevelSetup{});
  GameWorld w([&](game::GameManager& gm) {
    gm.levels = levels;
    gm.forceLevel = forced;
  });
  w.services().preferences.SetInt("Level", 2);
  w.rt.runtime.RequestReload();
  // The stored 2 would otherwise select "level2". The win still counts from that number and stores
  // 3.
  EXPECT_EQ(SpawnedLevel(), "forced");
  EXPECT_EQ(w.gm().level, 2);
  w.gm().GameOver(true);
  EXPECT_EQ(w.services().preferences.GetInt("Level"), 3);
}

TEST(RaceFlowTest, WithSpawnLevelOffTheScenesOwnRoadIsUsed) {
  auto levels = Levels(3);
  testing_support::TestRuntime rt;
  // Built on the bare runtime because the scene needs a level of its own next to the usual main
  // scene. The builder refers to levels by reference, so that vector is declared before the
  // runtime and outlives it.
  rt.runtime.SetSceneBuilder([&](engine::Scene& s) {
    game_testing::MainScene([&](game::GameManager& gm) {
      gm.levels = levels;
      gm.spawnLevel = false;
    })(s);
    LevelSetup setup;
    setup.points = {{0, 0, 0}, {0, 0, 120}};
    s.Spawn(*MakeLevel("in-scene", setup));
  });
  // Stored before the first load, so that the load has a number to ignore: the level below is 0,
  // not 2.
  rt.recording.preferences.SetInt("Level", 2);
  rt.runtime.LoadFirstScene();
  auto& gm = game::GameManager::Instance();
  EXPECT_EQ(gm.level, 0);
  // The two points lie 120 apart, and splineWidth comes out as that distance, so the road placed
  // in the scene is the one measured.
  EXPECT_NEAR(gm.splineWidth, 120, 1e-2);
  EXPECT_EQ(gm.levelRoot()->name(), "in-scene");
  gm.GameOver(true);
  // The win counts from level 0 and replaces the stored 2 with 1.
  EXPECT_EQ(rt.recording.preferences.GetInt("Level"), 1);
}

TEST(RaceFlowTest, AReloadGivesAFreshManagerThatLoadsOnce) {
  auto levels = Levels(2);
  int builds = 0;
  // Works on a copy of the template, so wrapping its build function leaves levels[0] as it was.
  auto counted = std::make_shared<engine::Template>(*levels[0]);
  // The original function is taken out before it is replaced. A wrapper that called counted->build
  // would call itself without end.
  auto inner = counted->build;
  counted->build = [&, inner](engine::GameObject& root) {
    ++builds;
    inner(root);
  };
  GameWorld w([&](game::GameManager& gm) { gm.levels = {counted}; });
  // A Ref turns false when its object is destroyed. Comparing raw pointers would prove nothing, as
  // the new manager could land at the old address.
  engine::Ref<game::GameManager> first(&w.gm());
  EXPECT_EQ(builds, 1);
  w.rt.runtime.RequestReload();
  game::GameManager* second = &w.gm();
  EXPECT_FALSE(first);  // the old scene's manager is gone
  EXPECT_EQ(builds, 2);
  // Asking for the manager again must not build the level a second time.
  w.gm();
  EXPECT_EQ(builds, 2);
  EXPECT_TRUE(second->init);
}

TEST(RaceFlowTest, RemapIsLinearAndUnclamped) {
  // 5 is halfway through 0 to 10 and lands halfway through 100 to 200. 15 is one and a half times
  // the range and gives 250, and -5 gives 50, both outside the target range.
  EXPECT_FLOAT_EQ(game::GameManager::Remap(5, 0, 10, 100, 200), 150);
  EXPECT_FLOAT_EQ(game::GameManager::Remap(15, 0, 10, 100, 200), 250);
  EXPECT_FLOAT_EQ(game::GameManager::Remap(-5, 0, 10, 100, 200), 50);
}

TEST(RaceFlowTest, NamesAndFlagsComeFromTheirListsAndEmptyFlagsGiveNone) {
  GameWorld w([](game::GameManager&) {});
  const auto& names = game::NameList();
  std::map<std::string, int> counts;
  // 20000 draws over 578 entries are about 35 per entry, so a name listed twice should come up
  // about 69 times.
  for (int i = 0; i < 20000; ++i) counts[w.gm().GetRandomName()]++;
  std::map<std::string, int> listed;
  for (const auto& n : names) listed[n]++;
  // Sums of draws per group; nTwice and nOnce count the different names drawn in each, so the
  // check below compares averages per name and not group totals.
  double twice = 0, once = 0;
  int nTwice = 0, nOnce = 0;
  for (auto& [name, c] : counts) {
    ASSERT_TRUE(listed.count(name)) << name;
    if (listed[name] == 2) {
      twice += c;
      ++nTwice;
    } else {
      once += c;
      ++nOnce;
    }
  }
  // A name listed twice comes up about twice as often.
  EXPECT_NEAR((twice / nTwice) / (once / nOnce), 2.0, 0.5);
  EXPECT_EQ(w.gm().GetRandomFlag(), nullptr);
  auto flag = std::make_shared<engine::Texture>(engine::Texture{"flag"});
  // With a single flag in the list the random choice has only one possible result.
  w.gm().flagSprites = {flag};
  EXPECT_EQ(w.gm().GetRandomFlag(), flag);
}

TEST(ScreensTest, TheBarClosesAnEighthOfTheGapPerFrame) {
  GameWorld w([](game::GameManager&) {});
  w.ui().StartGame();
  game::Progress& bar = *w.ui().progressBar;
  EXPECT_EQ(bar.progress->fillAmount, 0);
  bar.UpdateProgress(1);
  w.rt.Step();
  // The first frame covers an eighth of the full gap of 1. The second would add 0.875 / 8 and
  // reach 0.234375.
  EXPECT_FLOAT_EQ(bar.progress->fillAmount, 0.125f);
  w.rt.Step(9);
  // Ten frames in all, the one above plus nine. Each leaves 7/8 of the gap, so the bar stands at
  // about 0.737.
  EXPECT_NEAR(bar.progress->fillAmount, 1 - std::pow(7.0 / 8.0, 10), 1e-5);
}

TEST(ScreensTest, PopupDrawsItsTextAndColourAndPopsIt) {
  testing_support::TestRuntime rt;
  auto& obj = rt.scene().CreateObject("Popup");
  auto& text = rt.scene().CreateObject("Text", &obj.transform()).AddComponent<engine::UIText>();
  auto& anim = text.gameObject().AddComponent<engine::UIPopAnimation>();
  auto& popup = obj.AddComponent<game::Popup>();
  popup.popup = engine::Ref<engine::UIText>(&text);
  popup.anim = engine::Ref<engine::Animator>(&anim);
  // One text and one colour, so the draw in Play can give only these.
  popup.text = {"NICE!"};
  popup.colors = {{1, 0, 0, 1}};
  rt.Step();
  EXPECT_FALSE(text.gameObject().activeSelf());  // hidden until it pops
  popup.Play();
  EXPECT_EQ(text.text, "NICE!");
  // Compared as Vec3 to leave out alpha, which the animation changes.
  EXPECT_EQ(engine::Vec3(text.color), engine::Vec3(1, 0, 0));
  EXPECT_TRUE(text.gameObject().activeSelf());
  EXPECT_NEAR(text.scale, anim.startScale, 1e-5);
  // Grows in, holds at full size and opacity, fades out, hides.
  float grown = anim.growTime + 0.05f, fading = anim.growTime + anim.holdTime + anim.fadeTime / 2;
  // The limits are compared with the runtime's clock and not with the time since Play. One frame
  // has run before Play, and the extra 0.05 in grown leaves room for it.
  rt.StepUntil([&] { return anim.playing() && rt.runtime.time().time >= grown; }, 600);
  EXPECT_FLOAT_EQ(text.scale, 1);
  EXPECT_FLOAT_EQ(text.color.w, 1);
  rt.StepUntil([&] { return rt.runtime.time().time >= fading; }, 600);
  // Halfway through the fade the opacity should be near one half. The wide limits allow for whole
  // frames overshooting the exact moment.
  EXPECT_GT(text.color.w, 0.1f);
  EXPECT_LT(text.color.w, 0.9f);
  EXPECT_TRUE(text.gameObject().activeSelf());
  rt.Step(60);
  EXPECT_FALSE(text.gameObject().activeSelf());
  EXPECT_EQ(anim.TriggerCount("Play"), 1);
  popup.text.clear();
  popup.colors.clear();
  popup.Play();  // nothing to draw from: no crash, and it still pops
  EXPECT_TRUE(text.gameObject().activeSelf());
}

}  // namespace
