#include "engine/observers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/game_object.h"
#include "support/test_runtime.h"

namespace {

using engine::Vec3;
using testing_support::TestRuntime;

// A watcher that leaves the watch when destroyed, as the physics' colliders and bodies do.
struct Eyes : engine::Component {
  ~Eyes() override {
    if (auto* o = scene().FindSystem<engine::Observers>()) o->RemoveWatcher(*this);
  }
};

// The nearest watcher is the one a look at every watcher finds, to the bit, as watchers wander,
// come and go, and spread along either axis.
TEST(Observers, NearestWatcherIsTheClosestOfAll) {
  TestRuntime rt;
  engine::Observers& obs = engine::Observers::Of(rt.scene());
  std::vector<engine::GameObject*> watchers;
  std::uint32_t rng = 7;
  auto next = [&] {
    rng = rng * 1664525u + 1013904223u;
    return static_cast<float>(rng >> 8) / 16777216.f;
  };
  auto add = [&] {
    engine::GameObject& g = rt.scene().CreateObject("eyes");
    obs.AddWatcher(g.AddComponent<Eyes>());
    watchers.push_back(&g);
  };
  EXPECT_EQ(obs.NearestWatcher(Vec3(0)), std::numeric_limits<float>::max());
  for (int i = 0; i < 40; ++i) add();
  for (int frame = 0; frame < 60; ++frame) {
    const bool alongX = frame >= 30;  // the spread turns from z to x halfway
    for (engine::GameObject* g : watchers) {
      Vec3 p = g->transform().position();
      Vec3 step((next() - 0.5f) * 6, (next() - 0.5f) * 2, (next() - 0.5f) * 6);
      if (frame == 0 || frame == 30)
        p = alongX ? Vec3(next() * 4000, next() * 5, next() * 40)
                   : Vec3(next() * 40, next() * 5, next() * 4000);
      g->transform().SetPosition(p + step);
    }
    if (frame == 20) add();
    if (frame == 40) {
      rt.scene().Destroy(*watchers[3]);
      watchers.erase(watchers.begin() + 3);
    }
    rt.Step();
    for (int q = 0; q < 50; ++q) {
      Vec3 p = alongX ? Vec3(next() * 4400 - 200, 0, next() * 60)
                      : Vec3(next() * 60, 0, next() * 4400 - 200);
      float best = std::numeric_limits<float>::max();
      for (engine::GameObject* g : watchers) {
        Vec3 d = g->transform().position() - p;
        best = std::min(best, glm::dot(d, d));
      }
      ASSERT_EQ(obs.NearestWatcher(p), std::sqrt(best)) << frame << " " << q;
    }
  }
}

}  // namespace
