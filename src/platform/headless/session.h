#pragma once
// Plays races headless with a fixed 1/60 s step, from the menu's start button to the race end,
// through the same code path as a window: the pointer drives everything.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "autopilot/skill.h"
#include "content/problems.h"
#include "platform/headless/game_host.h"
#include "platform/headless/race_driver.h"
#include "platform/headless/recording.h"

namespace headless {

enum class Driver { Idle, Autopilot, Replay };

struct SessionOptions {
  std::uint64_t seed = 1;
  std::optional<int> level;  // play this level of the scene's list
  std::optional<std::filesystem::path> levelFile;
  std::optional<int> progress;  // without `level` or a prefs file: the saved level to start at
  std::optional<std::filesystem::path> prefsFile;
  std::optional<std::filesystem::path> recordFile;
  std::optional<std::filesystem::path> inputFile;
  std::optional<std::filesystem::path> analyticsFile;  // reports appended here as well
  std::filesystem::path assetsDir;
  Driver driver = Driver::Idle;
  autopilot::Skill skill = autopilot::Skill::Expert;  // how well the autopilot plays
  float seconds = 300;                                // per race, from the start tap
  int races = 1;
  // Each race's JSON gains `timeline`: the riders once a second and on the race's last frame.
  bool timeline = false;
  std::vector<std::int64_t> raceStarts;  // a replay's race clocks (see Recording)
  int screenWidth = 1080;
  int screenHeight = 1920;
  // Called around every frame the session steps (benchmarks time them).
  std::function<void()> beforeFrame;
  std::function<void()> afterFrame;
  // Called after every frame the session steps, with the game and the race's driver; returning
  // false ends the session there (`shot` stops at the moment it draws).
  std::function<bool(GameHost&, const RaceDriver&)> watch;
  // Given each race's JSON as it ends; the session then keeps none (memory stays flat over
  // thousands of races) and returns only its warnings.
  std::function<void(const nlohmann::json&)> onRace;
};

// Runs the whole session; returns the simulator's JSON (one race object, or {"races": [...]}).
// Problems with the data or the options land in `problems` and give a null result.
nlohmann::json RunSession(const SessionOptions& options, content::Problems& problems);

// The short table `towline` prints for a person.
std::string FormatTable(const nlohmann::json& race);

}  // namespace headless
