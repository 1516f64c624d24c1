#include "platform/web/web_services.h"

#include <algorithm>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "game/race/settings.h"

namespace web {

std::optional<std::map<std::string, int>> ParsePrefs(const std::string& text, std::string& why) {
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    why = "not JSON";
    return std::nullopt;
  }
  if (!doc.is_object()) {
    why = "expected an object";
    return std::nullopt;
  }
  std::map<std::string, int> values;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (!it->is_number_integer()) {
      why = "\"" + it.key() + "\" is not a whole number";
      return std::nullopt;
    }
    long long v = it->get<long long>();
    if (v < INT32_MIN || v > INT32_MAX) {
      why = "\"" + it.key() + "\" is out of range";
      return std::nullopt;
    }
    values[it.key()] = static_cast<int>(v);
  }
  return values;
}

std::string FormatPrefs(const std::map<std::string, int>& values) {
  nlohmann::json doc = nlohmann::json::object();
  for (const auto& [k, v] : values) doc[k] = v;
  return doc.dump();
}

WebPreferences::WebPreferences(KeyValueStore& store) : store_(store), keeps_(store.Available()) {
  std::optional<std::string> text = store_.Read(kPrefsKey);
  if (!text) return;  // absent, or storage refused to be read
  std::string why;
  if (auto values = ParsePrefs(*text, why)) {
    values_ = *values;
    stored_ = std::move(*values);
  } else {
    problem_ = std::string("saved progress is corrupt (") + why + "); starting from none";
  }
}

std::optional<int> WebPreferences::GetInt(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::optional<int> WebPreferences::Stored(const std::string& key) const {
  auto it = stored_.find(key);
  if (it == stored_.end()) return std::nullopt;
  return it->second;
}

void WebPreferences::SetInt(const std::string& key, int value) {
  values_[key] = value;
  const std::string text = FormatPrefs(values_);
  // Counted as saved only when the store takes it and gives the same text back.
  if (store_.Write(kPrefsKey, text) && store_.Read(kPrefsKey) == text) {
    stored_ = values_;
    problem_.clear();
    keeps_ = true;
  } else {
    problem_ = "progress could not be saved; it is kept for this visit only";
    keeps_ = false;
  }
}

void WebHaptics::Impact(engine::HapticType type) {
  if (!armed_ || !vibrate_) return;
  if (!game::SettingOn(settings_, game::kHapticsSetting)) return;
  pendingMs_ = std::max(pendingMs_, type == engine::HapticType::LightImpact ? kLightMs : kHeavyMs);
}

void WebHaptics::Flush() {
  if (pendingMs_ == 0) return;
  vibrate_(pendingMs_);
  pendingMs_ = 0;
  ++sent_;
}

}  // namespace web
