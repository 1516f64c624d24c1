#pragma once
// The settings panel reached from the menu: on/off switches kept as integers in the preference
// store beside the saved level. The game only stores them; the front end reads them to gate its
// own effects (device pulses, the frame-time display).
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/ui.h"

namespace engine {
class Preferences;
}

namespace game {

struct SettingInfo {
  std::string_view key;  // preference key
  int defaultValue;      // what a store without the key reads as (1 on, 0 off)
};

inline constexpr std::string_view kHapticsSetting = "Haptics";
inline constexpr std::string_view kFrameTimeSetting = "FrameTime";
inline constexpr std::string_view kSoundSetting = "Sound";  // everything the game sounds
inline constexpr std::string_view kMusicSetting = "Music";  // the music alone
// The play log of the data folder's analytics.jsonl (no panel button: set in prefs.json).
inline constexpr std::string_view kAnalyticsSetting = "Analytics";

// Every setting the game knows.
std::span<const SettingInfo> KnownSettings();
const SettingInfo* FindSetting(std::string_view key);
// Whether the setting is on: its stored value (any non-zero is on), else its default.
bool SettingOn(const engine::Preferences* prefs, std::string_view key);
// The keys the game keeps in the preference store, all whole numbers: the level, then the
// settings.
std::vector<std::string_view> PreferenceKeys();

// A button that flips one setting and labels itself "<label> ON" / "<label> OFF", its colour
// dimmed while off. It answers the UIButton on its own object.
class SettingToggle : public engine::Component {
 public:
  std::string key;    // one of KnownSettings
  std::string label;  // the text before ON / OFF, in capitals
  engine::Ref<engine::UIText> text;

  void OnCreate() override;
  bool on() const;
  void Toggle();

 private:
  void Show();
  engine::Vec4 onColor_{1, 1, 1, 1};
};

// Switches between the menu panel and the settings panel.
class SettingsMenu : public engine::Component {
 public:
  engine::Ref<engine::GameObject> menuPanel;
  engine::Ref<engine::GameObject> settingsPanel;
  void Open();
  void Back();
};

}  // namespace game
