/*
 * Holds preferences as two JSON objects, the values in use and those last confirmed in the store,
 * and merges haptic requests into single pulses. The constructor fills both objects from the
 * stored text; a set changes the first and copies it to the second only after a successful
 * read-back. Impact just records a duration, which Flush sends.
 */
#include "platform/web/web_services.h"

#include <algorithm>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "engine/preferences_text.h"
#include "game/race/settings.h"

namespace web {

namespace {
std::optional<int> IntAt(const nlohmann::json& doc, const std::string& key) {
  auto it = doc.find(key);
  if (it == doc.end()) return std::nullopt;
  return engine::PreferenceInt(*it);
}
// localStorage keeps the file's text without its closing newline.
std::string StoredText(const nlohmann::json& values) {
  std::string text = engine::FormatPreferences(values);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}
}  // namespace

WebPreferences::WebPreferences(KeyValueStore& store) : store_(store), keeps_(store.Available()) {
  std::optional<std::string> text = store_.Read(kPrefsKey);
  if (!text) return;  // absent, or storage refused to be read
  const std::vector<std::string_view> keys = game::PreferenceKeys();
  engine::PreferencesText parsed = engine::ParsePreferences(*text, keys);
  if (!parsed.problem.empty()) {
    problem_ = "saved progress is unreadable (" + parsed.problem + "); starting from none";
    return;
  }
  values_ = parsed.values;
  // Copied above before this move, which may leave parsed.values empty.
  stored_ = std::move(parsed.values);
  std::string unreadable;
  for (const std::string& k : parsed.unreadable) unreadable += (unreadable.empty() ? "" : "; ") + k;
  if (!unreadable.empty())
    problem_ = "saved progress: " + unreadable + " (read as its default; the rest is kept)";
}

std::optional<int> WebPreferences::GetInt(const std::string& key) const {
  return IntAt(values_, key);
}

std::optional<int> WebPreferences::Stored(const std::string& key) const {
  return IntAt(stored_, key);
}

void WebPreferences::SetInt(const std::string& key, int value) {
  // Changed before the write, so GetInt gives the new value even when saving fails.
  values_[key] = value;
  const std::string text = StoredText(values_);
  // Counted as saved only when the store takes it and gives the same text back.
  if (store_.Write(kPrefsKey, text) && store_.Read(kPrefsKey) == text) {
    // The text holds every value, so one success also saves those whose earlier writes failed.
    stored_ = values_;
    problem_.clear();
    keeps_ = true;
  } else {
    problem_ = "progress could not be saved; it is kept for this visit only";
    keeps_ = false;
  }
}

void WebHaptics::Impact(engine::HapticType type) {
  // Pulses asked for before arming are dropped, not queued.
  if (!armed_ || !vibrate_) return;
  if (!game::SettingOn(settings_, game::kHapticsSetting)) return;
  pendingMs_ = std::max(pendingMs_, type == engine::HapticType::LightImpact ? kLightMs : kHeavyMs);
}

void WebHaptics::Flush() {
  // Nonzero only after Impact has found vibrate_ set, so the call below never meets an empty
  // function.
  if (pendingMs_ == 0) return;
  vibrate_(pendingMs_);
  pendingMs_ = 0;
  ++sent_;
}

}  // namespace web
