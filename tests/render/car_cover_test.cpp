// A car close ahead never fills the picture: over whole autopilot races on the shipped levels,
// drawn at phone size, no traffic car's box covers more than a quarter of the screen.
#include <gtest/gtest.h>

#include "engine/runtime.h"
#include "game/data/game_content.h"
#include "platform/headless/session.h"
#include "render/draw_list.h"
#include "render/screen_share.h"

namespace {

constexpr int kWidth = 390, kHeight = 844;

// The highest coverage met so far, with the game clock at that frame so a failure can be looked up
// in the race.
struct Worst {
  render::Coverage cover;
  double time = 0;
};

// Runs one autopilot session and keeps the frame in which a car covered the most. The watch
// callback runs inside RunSession, so the locals it captures by reference are still alive.
Worst WorstCarCover(int level, std::uint64_t seed, autopilot::Skill skill) {
  Worst worst;
  render::AnimationClock clock;
  render::DrawListBuilder builder;
  headless::SessionOptions o;
  o.assetsDir = game::DefaultAssetsDir();
  o.driver = headless::Driver::Autopilot;
  o.skill = skill;
  o.level = level;
  o.seed = seed;
  o.seconds = 150;
  o.watch = [&](headless::GameHost& host, const headless::RaceDriver&) {
    const engine::Scene& scene = host.scene();
    clock.Observe(scene);
    // The clock has already observed this frame, so building one frame in three saves work without
    // leaving a gap in what the clock sees.
    if (host.runtime().time().frameCount % 3 != 0) return true;
    const render::DrawList& list = builder.Build(scene, kWidth, kHeight, {}, &clock);
    render::Coverage c = render::LargestCarCoverage(list);
    // Strictly greater, so among equal peaks the earliest time is kept.
    if (c.share > worst.cover.share) worst = {c, host.runtime().time().time};
    return true;
  };
  content::Problems problems;
  headless::RunSession(o, problems);
  // A session that reported problems could otherwise return a small share and pass.
  EXPECT_TRUE(problems.empty()) << problems.ToString();
  return worst;
}

class CarCover : public ::testing::TestWithParam<int> {};

TEST_P(CarCover, NoCarCoversMoreThanAQuarterOfThePhoneScreen) {
  int level = GetParam();
  for (std::uint64_t seed : {1u, 2u})
    for (autopilot::Skill skill : {autopilot::Skill::Casual, autopilot::Skill::Expert}) {
      Worst w = WorstCarCover(level, seed, skill);
      const auto& r = w.cover.rect;
      EXPECT_LE(w.cover.share, 0.25f)
          << "level " << level << " seed " << seed << " skill " << int(skill) << " at " << w.time
          << " s (game clock), rect " << r.x << " " << r.y << " " << r.z << " " << r.w;
    }
}

// Range leaves out its end, so this runs levels 0 to 9, each with four sessions.
INSTANTIATE_TEST_SUITE_P(ShippedLevels, CarCover, ::testing::Range(0, 10));

}  // namespace
