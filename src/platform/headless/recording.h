#pragma once
// Pointer input recordings: what `sim --record` and `play --record` write and `sim --input`
// replays, frame for frame. Reading is strict and bounded like the command line's options; a
// recording is written as the session goes, so that a long session keeps no events in memory.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/problems.h"
#include "engine/durable_file.h"
#include "engine/input.h"

namespace headless {

// One recorded event: the frame it was applied in, and where. "size" is a change of the
// screen size (x, y = width, height in pixels) before that frame: a window that is resized
// mid-race replays on the same screens. "restart" (x, y = 0) is the pause panel's RESTART
// before that frame: the race under way is given up and its level played again from the menu.
struct RecordedEvent {
  std::int64_t frame = 0;
  std::string action;  // "down", "drag", "up", "cancel", "size" or "restart"
  float x = 0, y = 0;
};

// What a recording (and the command line) may ask for.
struct RecordingLimits {
  static constexpr int kMaxRaces = 100000;
  static constexpr float kMaxSeconds = 3600;  // per race
  static constexpr int kMaxScreen = 16384;    // pixels, each way
  static constexpr std::size_t kMaxEvents = 1000000;
  static constexpr std::size_t kMaxFileBytes = 64u << 20;
  // Frames a race may take beyond its time limit: the menu, the taps, the settling, a reload.
  static constexpr int kRaceSlackFrames = 100;
};

struct Recording {
  // 2 added the level hashes, 3 the "restart" event.
  static constexpr int kVersion = 3;

  std::uint64_t seed = 1;
  std::optional<int> level;
  std::optional<std::string> levelFile;
  int races = 1;
  float seconds = 300;
  int screenWidth = 1080, screenHeight = 1920;
  // A hash of each race's level data as the recording played it (none before version 2).
  std::vector<std::string> levelHashes;
  // The saved level the session began from when no level was forced (a window playing the
  // player's own progress); the replay starts from it in memory.
  std::optional<int> progress;
  // The frame each race's clock started at, when a person decided it (a window); without them
  // every race starts a fixed number of frames after its menu appears.
  std::vector<std::int64_t> raceStarts;
  std::vector<RecordedEvent> events;
  int version = kVersion;

  nlohmann::json ToJson() const;
  static std::optional<Recording> FromJson(const nlohmann::json& j, const std::string& file,
                                           content::Problems& problems);
  // Reads and checks a recording file; problems name the file and the place.
  static std::optional<Recording> Load(const std::filesystem::path& file,
                                       content::Problems& problems);
};

// Writes a recording while it is made: the options first, each event as it comes, the level
// hashes at the end. Close() puts the file in place durably; until then it is a temporary file.
class RecordingWriter {
 public:
  // Opens the temporary file; "" or why it cannot.
  std::string Open(const std::filesystem::path& file, const Recording& options);
  void Add(const RecordedEvent& e);
  void AddLevelHash(const std::string& hash) { hashes_.push_back(hash); }
  // "" or why the file could not be written. A writer never closed (a session that failed)
  // leaves the old file as it was and no temporary file.
  std::string Close();

 private:
  static constexpr std::size_t kFlushBytes = 1 << 16;
  engine::DurableFile out_;
  std::string buffer_;
  std::size_t count_ = 0;
  std::vector<std::string> hashes_;
};

const char* ActionName(engine::PointerAction a);

// The 16 hexadecimal digits recordings keep for a level's data hash.
std::string HashText(std::uint64_t hash);

}  // namespace headless
