// Any bytes as a preferences file: nothing read throws, a damaged key costs that key alone, and
// what is kept survives a rewrite whole.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/preferences_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::array<std::string_view, 4> kKeys = {"Level", "Sound", "Music", "Haptics"};
  std::string text(reinterpret_cast<const char*>(data), size);
  engine::PreferencesText read = engine::ParsePreferences(text, kKeys);
  if (!read.values.is_object()) std::abort();
  if (!read.problem.empty() && !read.values.empty()) std::abort();
  for (std::string_view key : kKeys) {
    auto it = read.values.find(std::string(key));
    if (it != read.values.end() && !engine::PreferenceInt(*it)) std::abort();
  }
  // What the game writes back (the level set beside every kept key) must read again whole.
  nlohmann::json doc = read.values;
  doc["Level"] = 7;
  engine::PreferencesText back = engine::ParsePreferences(engine::FormatPreferences(doc), kKeys);
  if (!back.problem.empty() || !back.unreadable.empty() || back.values != doc) std::abort();
  return 0;
}
