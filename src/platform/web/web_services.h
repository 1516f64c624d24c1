#pragma once
// The game's saved progress and haptic pulses on a web page. The browser's storage and
// vibration are reached through small interfaces, so everything here is also tested off the
// browser.
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/services.h"

namespace web {

// A string store such as localStorage. Either call may fail (private mode, blocked, full):
// Read gives nullopt, Write gives false.
class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;
  virtual std::optional<std::string> Read(const std::string& key) = 0;
  virtual bool Write(const std::string& key, const std::string& value) = 0;
  // Whether anything written now would be kept (false: blocked, or no room even for a probe).
  virtual bool Available() { return true; }
};

inline constexpr const char* kPrefsKey = "towline.prefs";

// The preference store kept under one key, in the desktop file's JSON, read key by key: a
// damaged value reads as its default and the next save writes it anew, while the other keys (the
// level above all) are kept; text that is no JSON object at all is no progress. A failed write
// keeps the value for this visit only, and `Stored` tells what is really saved.
class WebPreferences : public engine::Preferences {
 public:
  explicit WebPreferences(KeyValueStore& store);
  std::optional<int> GetInt(const std::string& key) const override;
  void SetInt(const std::string& key, int value) override;
  // What the store holds, as far as the last successful read or write showed.
  std::optional<int> Stored(const std::string& key) const;
  // Why the saved value was not used, or why the last write failed ("" when all went well).
  const std::string& problem() const { return problem_; }
  // False while the store keeps nothing: it refused a probe at the start or the last write.
  bool Keeps() const override { return keeps_; }

 private:
  KeyValueStore& store_;
  nlohmann::json values_ = nlohmann::json::object();
  nlohmann::json stored_ = nlohmann::json::object();
  std::string problem_;
  bool keeps_ = true;
};

// Light and heavy pulses as short vibrations (10 ms, 25 ms). Browsers refuse vibration before
// the user has tapped the page, so pulses wait for the first tap; the "Haptics" setting
// (1 = on, the default) turns them off. Each vibrate call cuts the one before short, so the
// pulses asked for in one animation frame are sent as one, the strongest, by Flush.
class WebHaptics : public engine::Haptics {
 public:
  static constexpr int kLightMs = 10;
  static constexpr int kHeavyMs = 25;
  // `vibrate` is null where the device has no vibration.
  WebHaptics(std::function<void(int ms)> vibrate, const engine::Preferences* settings)
      : vibrate_(std::move(vibrate)), settings_(settings) {}
  void Impact(engine::HapticType type) override;
  void Arm() { armed_ = true; }  // the first tap
  // Once per animation frame: vibrates for the strongest pulse asked for since the last call.
  void Flush();
  int sent() const { return sent_; }

 private:
  std::function<void(int)> vibrate_;
  const engine::Preferences* settings_;
  bool armed_ = false;
  int pendingMs_ = 0;
  int sent_ = 0;
};

}  // namespace web
