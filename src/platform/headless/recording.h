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

// One recorded pointer event: the frame it was applied in, and where.
struct RecordedEvent {
  std::int64_t frame = 0;
  std::string action;  // "down", "drag" or "up"
  float x = 0, y = 0;
};

struct Recording {
  std::uint64_t seed = 1;
  std::optional<int> level;
  std::optional<std::string> levelFile;
  int races = 1;
  float seconds = 300;
  int screenWidth = 1080, screenHeight = 1920;
  std::vector<RecordedEvent> events;
  nlohmann::json ToJson() const;
  static std::optional<Recording> FromJson(const nlohmann::json& j, const std::string& file,
                                           content::Problems& problems);
};

const char* ActionName(engine::PointerAction a);

}  // namespace headless
