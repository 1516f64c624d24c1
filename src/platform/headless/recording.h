#pragma once
// Pointer input recordings: what `sim --record` and `play --record` write and `sim --input`
// replays, frame for frame.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/problems.h"
#include "engine/input.h"

namespace headless {

// One recorded event: the frame it was applied in, and where. "size" is a change of the
// screen size (x, y = width, height in pixels) before that frame: a window that is resized
// mid-race replays on the same screens.
struct RecordedEvent {
  std::int64_t frame = 0;
  std::string action;  // "down", "drag", "up" or "size"
  float x = 0, y = 0;
};

struct Recording {
  std::uint64_t seed = 1;
  std::optional<int> level;
  std::optional<std::string> levelFile;
  int races = 1;
  float seconds = 300;
  int screenWidth = 1080, screenHeight = 1920;
  // The saved level the session began from when no level was forced (a window playing the
  // player's own progress); the replay starts from it in memory.
  std::optional<int> progress;
  // The frame each race's clock started at, when a person decided it (a window); without them
  // every race starts a fixed number of frames after its menu appears.
  std::vector<std::int64_t> raceStarts;
  std::vector<RecordedEvent> events;
  nlohmann::json ToJson() const;
  static std::optional<Recording> FromJson(const nlohmann::json& j, const std::string& file,
                                           content::Problems& problems);
};

const char* ActionName(engine::PointerAction a);

}  // namespace headless
