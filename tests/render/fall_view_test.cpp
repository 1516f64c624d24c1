// The fall as the player sees it, frame by frame through whole races on tiny roads with nobody
// else on them: from the frame the rider drops off the road the picture holds a view from above
// the road, looking at where it went down, without the crosshair; a rider who clears a gap never
// sees it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/problems.h"
#include "engine/game_object.h"
#include "engine/runtime.h"
#include "game/data/game_content.h"
#include "game/riders/player_controller.h"
#include "platform/headless/game_host.h"
#include "platform/headless/session.h"
#include "render/draw_list.h"
#include "render/renderer.h"
#include "spline/road_spline.h"
#include "spline/spline.h"

namespace {

struct Seen {
  double t = 0;
  bool alive = true, grounded = true;
  double along = 0;  // the rider's percent along the road
  float feet = 0;    // the rider's height over the road's plane below it
  float camera = 0;  // the picture's camera's height over the road's plane below the rider
  bool held = false, marker = false;
};

float Height(const spline::Spline& road, double around, engine::Vec3 p) {
  spline::Sample s = road.Project(p, std::max(0.0, around - 0.1), std::min(1.0, around + 0.05));
  return glm::dot(p - s.position, s.up());
}

// A level of a straight or bending road with no traffic and no bots, written for the session.
std::filesystem::path LevelFile(const std::string& name, const std::string& road,
                                const std::string& speeds) {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("towline_fall_view_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::path file = dir / (name + ".json");
  std::ofstream(file) << R"({"road": )" << road
                      << R"(, "vehicleManager": {"minMaxSpawnCarDistance": [0, 0]},
        "botManager": {"botTemplate": "bot", "minMaxBotDistance": [0, 0]},
        "player": {"template": "player", "overrides": {"minMaxSpeed": )"
                      << speeds << "}}}";
  return file;
}

// The rider rides straight on, as nobody steers.
std::vector<Seen> Watch(const std::filesystem::path& level) {
  headless::SessionOptions o;
  o.levelFile = level;
  o.assetsDir = game::DefaultAssetsDir();
  o.driver = headless::Driver::Idle;
  render::AnimationClock clock;
  render::DrawListBuilder builder;
  std::vector<Seen> seen;
  o.watch = [&](headless::GameHost& host, const headless::RaceDriver&) {
    const engine::Scene& scene = host.scene();
    clock.Observe(scene);
    if (host.phase() != headless::Phase::Race) return true;
    const auto* p = scene.FindObjectOfType<game::PlayerController>(true);
    const spline::Spline* road = p && p->spline ? p->spline->get() : nullptr;
    if (!road) return true;
    const render::DrawList& list = builder.Build(scene, 390, 844, render::Overlay{}, &clock);
    Seen s;
    s.t = host.runtime().time().time;
    s.alive = p->alive;
    s.grounded = p->isGrounded;
    s.along = p->position;
    s.feet = Height(*road, p->position, p->transform().position());
    s.camera = Height(*road, p->position, list.camera.position);
    s.held = list.cameraHeld;
    for (const render::UiCommand& c : list.ui)
      s.marker = s.marker || c.sprite == render::Sprite::Marker;
    seen.push_back(s);
    return true;
  };
  content::Problems problems;
  headless::RunSession(o, problems);
  EXPECT_TRUE(problems.empty());
  return seen;
}

struct Race {
  const char* what;
  const char* road;
  const char* speeds;
  bool falls;
};

class FallView : public ::testing::TestWithParam<Race> {};

TEST_P(FallView, HoldsFromAboveTheRoadFromTheFallsFirstFrame) {
  const Race& r = GetParam();
  std::vector<Seen> seen = Watch(LevelFile(r.what, r.road, r.speeds));
  ASSERT_FALSE(seen.empty());
  // The race's last flight: from the last frame on the ground to the end.
  std::size_t flight = seen.size();
  while (flight > 0 && !seen[flight - 1].grounded) --flight;
  bool fell = false;
  int overGap = 0;  // frames in the air where the gap is
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const Seen& s = seen[i];
    SCOPED_TRACE(testing::Message()
                 << "at " << s.t << " s, feet " << s.feet << ", camera " << s.camera);
    if (!s.grounded && s.along > 0.3 && s.along < 0.33) ++overGap;
    if (i < flight || !r.falls) {
      EXPECT_FALSE(s.held) << "held while riding";
      continue;
    }
    // Off the road the picture stays up where it was, the crosshair gone once it drops.
    EXPECT_GT(s.camera, 3.f) << "the picture sinks to the road";
    if (s.feet < -1 || !s.alive) {
      fell = true;
      EXPECT_TRUE(s.held);
      EXPECT_FALSE(s.marker);
    }
  }
  EXPECT_EQ(fell, r.falls);
  if (!r.falls) {
    EXPECT_GT(overGap, 5) << "never in the air over the gap";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Races, FallView,
    ::testing::Values(
        Race{"into a gap",
             R"({"points": [[0, 0, 0], [0, 0, 150], [0, 0, 300]], "gaps": [[0.3, 0.36]]})",
             "[10, 45]", true},
        Race{"off the side in a bend",
             R"({"points": [[0, 0, 0], [0, 0, 60], [10, 0, 110], [40, 0, 150], [80, 0, 180]]})",
             "[10, 45]", true},
        Race{"over a gap",
             R"({"points": [[0, 0, 0], [0, 0, 150], [0, 0, 300]], "gaps": [[0.3, 0.33]]})",
             "[40, 45]", false}),
    [](const ::testing::TestParamInfo<Race>& info) {
      std::string name = info.param.what;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

}  // namespace
