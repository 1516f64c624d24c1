#pragma once
// The saved preferences as text, as the desktop's file and the browser's storage hold them: one
// JSON object of whole numbers. Read key by key, so that one damaged value costs that value
// alone and never the saved level beside it.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

struct PreferencesText {
  // What is kept: the game's keys that hold a whole number, and every key the game does not
  // read (another build's), as it stands.
  nlohmann::json values = nlohmann::json::object();
  // One line per game key whose value could not be used ("\"Sound\": expected a whole number,
  // found \"on\""); such a key reads as its default and the next save writes it anew.
  std::vector<std::string> unreadable;
  // Why the text as a whole could not be used ("" when it was an object); nothing is kept then.
  std::string problem;
};

// `gameKeys` are the keys the game reads as whole numbers; `text` is what the store held.
PreferencesText ParsePreferences(const std::string& text,
                                 std::span<const std::string_view> gameKeys);

// The text the store keeps for `values` (one line, ending in a newline).
std::string FormatPreferences(const nlohmann::json& values);

// The value as an int, if it is a whole number in int's range.
std::optional<int> PreferenceInt(const nlohmann::json& value);

}  // namespace engine
