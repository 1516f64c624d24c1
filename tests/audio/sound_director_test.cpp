// The director on a scene built in the test: what it hears from the race's counts.
#include "audio/sound_director.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "engine/game_object.h"
#include "engine/scene.h"
#include "game/race/game_manager.h"
#include "support/test_runtime.h"

namespace {

int Peak(audio::Mixer& m, int frames) {
  std::vector<std::int16_t> out(2 * static_cast<std::size_t>(frames));
  m.Render(out.data(), frames);
  int peak = 0;
  for (std::int16_t v : out) peak = std::max(peak, std::abs(static_cast<int>(v)));
  return peak;
}

// A reload's scene may take the memory of the scene before it: the director still hears a new
// race, counts its hooks from nothing, and so hears its first hook.
TEST(SoundDirectorTest, AReloadIntoTheOldScenesMemoryStartsTheCountsAgain) {
  testing_support::TestRuntime rt;
  audio::SoundBank bank;
  audio::Mixer mixer(bank);
  audio::SoundDirector director(mixer);
  auto memory = std::make_unique<unsigned char[]>(sizeof(engine::Scene) + alignof(engine::Scene));
  void* place = memory.get();
  std::size_t room = sizeof(engine::Scene) + alignof(engine::Scene);
  place = std::align(alignof(engine::Scene), sizeof(engine::Scene), place, room);
  // One race in a scene at `place` whose player has hooked `attaches` times: how loud it gets.
  auto race = [&](int attaches) {
    auto* scene = new (place) engine::Scene(rt.runtime);
    auto& gm = scene->CreateObject("GameManager").AddComponent<game::GameManager>();
    gm.stats.attaches.player = attaches;
    director.Observe(*scene);
    int peak = Peak(mixer, audio::kSampleRate * 2);
    scene->~Scene();
    return peak;
  };
  EXPECT_GT(race(2), 0);
  EXPECT_GT(race(1), 0) << "the second race's first hook was not heard";
}

}  // namespace
