// A whole race's soundtrack: the hook shot and the bump are heard when they happen, the same
// race gives the same samples, and sound off is silence.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "audio/soundtrack.h"
#include "engine/runtime.h"
#include "game/race/game_manager.h"
#include "platform/headless/session.h"

namespace {

struct Heard {
  std::vector<std::int16_t> samples;
  std::vector<std::int64_t> hookFrames, bumpFrames, allEvents;
};

Heard PlayRace(bool soundOn, std::uint64_t seed = 3) {
  headless::SessionOptions o;
  o.assetsDir = std::filesystem::path(TOWLINE_SOURCE_DIR) / "assets";
  o.seed = seed;
  o.level = 0;
  o.driver = headless::Driver::Autopilot;
  o.seconds = 60;
  audio::Soundtrack track;
  track.SetEnabled(soundOn);
  Heard h;
  std::int64_t frames = 0;
  int attaches = 0, bumps = 0, others = 0;
  o.watch = [&](headless::GameHost& host) {
    for (; frames < host.runtime().time().frameCount; ++frames)
      track.AfterFrame(host.scene(), h.samples);
    if (auto* gm = host.scene().FindObjectOfType<game::GameManager>()) {
      const game::RaceStats& s = gm->stats;
      int other = s.releases.player + s.botKicks + s.deaths.player;
      if (s.attaches.player > attaches) h.hookFrames.push_back(frames);
      if (s.carHits.player > bumps) h.bumpFrames.push_back(frames);
      if (s.attaches.player > attaches || s.carHits.player > bumps || other > others)
        h.allEvents.push_back(frames);
      attaches = s.attaches.player;
      bumps = s.carHits.player;
      others = other;
    }
    return true;
  };
  content::Problems problems;
  headless::RunSession(o, problems);
  EXPECT_TRUE(problems.empty()) << problems.ToString();
  return h;
}

// Mean square of the stereo frames [from, from + count), in game frames of 1/60 s.
double Energy(const Heard& h, std::int64_t fromFrame, std::int64_t frameCount) {
  std::size_t begin =
      static_cast<std::size_t>(std::max<std::int64_t>(fromFrame, 0)) * 2 * audio::kSamplesPerFrame;
  std::size_t end = std::min(
      h.samples.size(), begin + static_cast<std::size_t>(frameCount) * 2 * audio::kSamplesPerFrame);
  double sum = 0;
  for (std::size_t i = begin; i < end; ++i) sum += double(h.samples[i]) * h.samples[i];
  return end > begin ? sum / double(end - begin) : 0;
}

TEST(SoundtrackTest, HookShotsAndBumpsAreHeardWhenTheyHappen) {
  // A few races, so that enough events stand alone whatever the autopilot happens to do.
  int hooks = 0, bumps = 0;
  for (std::uint64_t seed = 1; seed <= 6 && (hooks < 3 || bumps < 1); ++seed) {
    Heard h = PlayRace(true, seed);
    // Only events with nothing else in the half second before them: chained hooks overlap.
    auto isolated = [&](std::int64_t frame) {
      for (auto e : h.allEvents)
        if (e < frame && e >= frame - 30) return false;
      return true;
    };
    auto check = [&](const std::vector<std::int64_t>& frames, const char* what) {
      int checked = 0;
      for (auto f : frames) {
        if (!isolated(f)) continue;
        ++checked;
        // The few frames after the event stand out from the few before it.
        EXPECT_GT(Energy(h, f - 1, 6), 3 * Energy(h, f - 7, 6))
            << what << " at frame " << f << " of seed " << seed;
      }
      return checked;
    };
    hooks += check(h.hookFrames, "hook shot");
    bumps += check(h.bumpFrames, "car bump");
  }
  EXPECT_GE(hooks, 3);
  EXPECT_GE(bumps, 1);
}

TEST(SoundtrackTest, TheSameRaceGivesTheSameSamples) {
  EXPECT_EQ(PlayRace(true).samples, PlayRace(true).samples);
}

TEST(SoundtrackTest, SoundOffIsSilence) {
  Heard h = PlayRace(false);
  ASSERT_FALSE(h.samples.empty());
  EXPECT_EQ(
      Energy(h, 0, static_cast<std::int64_t>(h.samples.size() / (2 * audio::kSamplesPerFrame))), 0);
}

}  // namespace
