#pragma once
// One game as every front end runs it: the assets, the services, the runtime and its scene,
// stepped a fixed 1/60 s at a time. The simulator, `shot`, the window and the browser build all
// drive this, so the same seed and the same pointer events give the same race everywhere.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/problems.h"
#include "platform/headless/recording.h"

namespace content {
class Library;
}  // namespace content

namespace engine {
class Runtime;
class Scene;
class Preferences;
class Haptics;
class Analytics;
}  // namespace engine

namespace headless {

struct HostOptions {
  std::uint64_t seed = 1;
  std::optional<int> level;  // play this level of the scene's list
  std::optional<std::filesystem::path> levelFile;
  std::filesystem::path assetsDir;
  // The saved progress; null keeps it in memory, starting at `level`, else at `progress`.
  // Not owned.
  engine::Preferences* preferences = nullptr;
  std::optional<int> progress;
  // Told every pulse and report as well as the host's own counters (the device, a file).
  engine::Haptics* haptics = nullptr;
  engine::Analytics* analytics = nullptr;
  int screenWidth = 1080, screenHeight = 1920;
  bool recordEvents = false;  // keep every pointer event for events()
  // Given every applied pointer event instead of keeping it (a recording written as it goes).
  std::function<void(const RecordedEvent&)> onEvent;
  // Where `level` came from, for the message when it is out of range.
  std::string levelFileName = "--level", levelPath;
};

enum class Phase { Menu, Race, GameOver };

// Pulses and reports so far (a race's share is the difference of two readings).
struct Counters {
  int light = 0, heavy = 0, started = 0, finished = 0;
};

class GameHost {
 public:
  static constexpr float kStep = 1.f / 60.f;

  // Loads the assets and the first scene; null (with the problems) on bad data or options.
  static std::unique_ptr<GameHost> Create(const HostOptions& options, content::Problems& problems);
  ~GameHost();

  // One fixed step: queued pointer events, then the scene's frame.
  void Frame();
  engine::Runtime& runtime();
  engine::Scene& scene();
  engine::Preferences& preferences();
  const content::Library& library() const;
  // The name of the level the current scene spawned ("" before one is).
  std::string levelName();
  // The screen the game sees from the next frame on (a resized window); recorded as an event.
  void SetScreenSize(int width, int height);
  Phase phase();
  // Where the button bound to `action` is on screen ("UIManager.StartGame" on the menu,
  // "UIManager.LoadLevel" on the game-over panel); none when its panel does not hold it.
  std::optional<std::pair<float, float>> ButtonCentre(const std::string& action);
  // Plays the level under way again from its menu: the scene reloads at once (between frames)
  // on the same level, whatever the saved progress would choose; nothing is won or lost.
  // Recorded as a "restart" event before the next frame. RaceDriver::Restart calls it.
  void RestartLevel();
  // Taps that button at once (down, then up a frame later: two frames, after one more that
  // lifts a held finger), for tests that play a game by hand; races tap through RaceDriver.
  bool TapButton(const std::string& action);

  Counters Count() const;
  // The simulator's JSON for the race that has just been played.
  nlohmann::json Report(int storedBefore, const Counters& before, std::int64_t frames);
  // Every pointer event applied so far, stamped with its frame (with `recordEvents`).
  const std::vector<RecordedEvent>& events() const;

 private:
  struct Impl;
  explicit GameHost(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace headless
