// A whole race's soundtrack: the hook shot and the bump are heard when they happen, the mix is
// as loud as a phone game's and never falls silent while racing, the same race gives the same
// samples, the stems match the mix, and the switches silence what they name.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "audio/loudness.h"
#include "audio/soundtrack.h"
#include "engine/runtime.h"
#include "game/race/game_manager.h"
#include "platform/headless/game_host.h"
#include "platform/headless/session.h"

namespace {

struct Heard {
  std::vector<std::int16_t> samples, music, effects;
  std::vector<std::int64_t> hookFrames, bumpFrames, allEvents;
  std::int64_t raceStart = -1, raceEnd = -1;  // game frames of the race's start and end
};

struct RaceSound {
  bool soundOn = true, musicOn = true;
  std::uint64_t seed = 3;
  int level = 0;
};

Heard PlayRace(const RaceSound& r = {}) {
  headless::SessionOptions o;
  o.assetsDir = std::filesystem::path(TOWLINE_SOURCE_DIR) / "assets";
  o.seed = r.seed;
  o.level = r.level;
  o.driver = headless::Driver::Autopilot;
  o.seconds = 60;
  audio::Soundtrack track;
  track.SetEnabled(r.soundOn);
  track.SetMusicOn(r.musicOn);
  Heard h;
  std::int64_t frames = 0;
  int attaches = 0, bumps = 0, others = 0;
  o.watch = [&](headless::GameHost& host, const headless::RaceDriver&) {
    for (; frames < host.runtime().time().frameCount; ++frames)
      track.AfterFrame(host.scene(), h.samples, h.music, h.effects);
    if (host.phase() == headless::Phase::Race && h.raceStart < 0) h.raceStart = frames;
    if (host.phase() == headless::Phase::GameOver && h.raceEnd < 0) h.raceEnd = frames;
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
  if (h.raceEnd < 0) h.raceEnd = frames;  // still racing at the time limit
  return h;
}

std::size_t At(std::int64_t frame) {
  return static_cast<std::size_t>(std::max<std::int64_t>(frame, 0)) * 2 * audio::kSamplesPerFrame;
}

// Mean square of the stereo frames [from, from + count), in game frames of 1/60 s.
double Energy(const std::vector<std::int16_t>& s, std::int64_t fromFrame, std::int64_t frameCount) {
  std::size_t begin = At(fromFrame), end = std::min(s.size(), At(fromFrame + frameCount));
  double sum = 0;
  for (std::size_t i = begin; i < end; ++i) sum += double(s[i]) * s[i];
  return end > begin ? sum / double(end - begin) : 0;
}

TEST(SoundtrackTest, HookShotsAndBumpsAreHeardWhenTheyHappen) {
  // A few races, so that enough events stand alone whatever the autopilot happens to do.
  int hooks = 0, bumps = 0;
  for (std::uint64_t seed = 1; seed <= 6 && (hooks < 3 || bumps < 1); ++seed) {
    Heard h = PlayRace({.seed = seed});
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
        // On the effects stem, the few frames after the event stand out from the few before.
        EXPECT_GT(Energy(h.effects, f - 1, 6), 3 * Energy(h.effects, f - 7, 6))
            << what << " at frame " << f << " of seed " << seed;
        // In the mix, over the music, they are still plainly louder.
        EXPECT_GT(Energy(h.samples, f - 1, 6), 1.5 * Energy(h.samples, f - 7, 6))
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

TEST(SoundtrackTest, ARaceIsAsLoudAsAPhoneGameAndNeverFallsSilent) {
  for (int level : {0, 3}) {
    Heard h = PlayRace({.seed = 1, .level = level});
    ASSERT_GT(h.raceEnd, h.raceStart + 600) << "level " << level;
    audio::LoudnessReport mix = audio::MeasureLoudness(h.samples, audio::kSampleRate);
    EXPECT_NEAR(mix.integratedLufs, -16, 2) << "level " << level;
    EXPECT_LE(mix.truePeakDbfs, -1) << "level " << level;
    std::span<const std::int16_t> race(h.samples.data() + At(h.raceStart),
                                       h.samples.data() + At(h.raceEnd));
    EXPECT_LE(audio::LongestQuietSeconds(race, audio::kSampleRate, -45), 1) << "level " << level;
  }
}

TEST(SoundtrackTest, TheSameRaceGivesTheSameSamplesAndStemsMatchTheMix) {
  Heard a = PlayRace(), b = PlayRace();
  EXPECT_EQ(a.samples, b.samples);
  EXPECT_EQ(a.music, b.music);
  EXPECT_EQ(a.effects, b.effects);
  EXPECT_EQ(a.music.size(), a.samples.size());
  EXPECT_EQ(a.effects.size(), a.samples.size());
  // Where the limiter rests, the mix is the two stems added (to a rounding step or two).
  std::size_t close = 0;
  for (std::size_t i = 0; i < a.samples.size(); ++i)
    close += std::abs(a.samples[i] - a.music[i] - a.effects[i]) <= 2;
  EXPECT_GT(close, a.samples.size() * 9 / 10);
}

TEST(SoundtrackTest, TheSwitchesSilenceWhatTheyName) {
  Heard off = PlayRace({.soundOn = false});
  ASSERT_FALSE(off.samples.empty());
  EXPECT_EQ(Energy(off.samples, 0, 1 << 20), 0);
  EXPECT_EQ(Energy(off.music, 0, 1 << 20), 0);
  EXPECT_EQ(Energy(off.effects, 0, 1 << 20), 0);

  Heard quiet = PlayRace({.musicOn = false});
  EXPECT_EQ(Energy(quiet.music, 0, 1 << 20), 0);
  EXPECT_GT(Energy(quiet.effects, 0, 1 << 20), 0);
  // The effects are what they were with the music on.
  EXPECT_EQ(quiet.effects, PlayRace().effects);
}

TEST(SoundtrackTest, APauseKeepsTheMusicGoingSoftly) {
  headless::HostOptions o;
  o.assetsDir = std::filesystem::path(TOWLINE_SOURCE_DIR) / "assets";
  content::Problems problems;
  auto host = headless::GameHost::Create(o, problems);
  ASSERT_TRUE(host) << problems.ToString();
  audio::Soundtrack track;
  std::vector<std::int16_t> playing, paused, again;
  for (int i = 0; i < 240; ++i) {  // the menu loop, four seconds
    host->Frame();
    track.AfterFrame(host->scene(), playing);
  }
  track.SetPaused(true);
  for (int i = 0; i < 270; ++i) track.PausedFrame(paused);  // no game frames run
  track.SetPaused(false);
  for (int i = 0; i < 60; ++i) {
    host->Frame();
    track.AfterFrame(host->scene(), again);
  }
  // Past the half-second glide, the paused music is about a third as loud, but there.
  double ratio = std::sqrt(Energy(paused, 30, 240) / Energy(playing, 0, 240));
  EXPECT_NEAR(ratio, audio::Music::kSoftGain, 0.08);
  EXPECT_GT(Energy(again, 30, 30), 4 * Energy(paused, 240, 30)) << "full again after the pause";
}

}  // namespace
