/*
 * Converts stored text to a settings object and back, checking entries one at a time once the
 * whole parses as an object.
 */
#include "engine/preferences_text.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "engine/json_text.h"

namespace engine {

using nlohmann::json;

std::optional<int> PreferenceInt(const json& v) {
  // Tested first because is_number_integer() also accepts unsigned values: 18446744073709551615
  // read as int64 would become -1 and pass the range check below.
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(INT_MAX)) return static_cast<int>(n);
    return std::nullopt;
  }
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (n >= INT_MIN && n <= INT_MAX) return static_cast<int>(n);
  }
  return std::nullopt;
}

namespace {
// A dump of 41 bytes becomes its first 37 plus three dots, so 40 at most.
std::string Shown(const json& v) {
  std::string text = v.dump();
  return text.size() > 40 ? text.substr(0, 37) + "..." : text;
}
}  // namespace

PreferencesText ParsePreferences(const std::string& text,
                                 std::span<const std::string_view> gameKeys) {
  PreferencesText out;
  json doc;
  if (std::string error = ParseJson(text, doc); !error.empty()) {
    out.problem = error;
    return out;
  }
  if (!doc.is_object()) {
    out.problem = "expected an object of settings, found " + std::string(doc.type_name());
    return out;
  }
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    bool gameKey = std::find(gameKeys.begin(), gameKeys.end(), it.key()) != gameKeys.end();
    // 1.0 parses as floating point, so a game key holding it is reported too.
    if (gameKey && !PreferenceInt(*it)) {
      out.unreadable.push_back("\"" + it.key() + "\": expected a whole number, found " +
                               Shown(*it));
      continue;
    }
    out.values[it.key()] = *it;
  }
  return out;
}

std::string FormatPreferences(const json& values) {
  // dump() without an indent escapes newlines inside strings, so the text stays one line.
  return values.dump() + "\n";
}

}  // namespace engine
