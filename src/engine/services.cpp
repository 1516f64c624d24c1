/*
 * Counts recorded pulses by scanning them all, and reports a key never set as nullopt rather than
 * zero.
 */
#include "engine/services.h"

#include <algorithm>

namespace engine {

int RecordingHaptics::Count(HapticType type) const {
  return static_cast<int>(std::count(pulses.begin(), pulses.end(), type));
}

std::optional<int> MemoryPreferences::GetInt(const std::string& key) const {
  auto it = values.find(key);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

}  // namespace engine
