/*
 * Keeps the table of on/off settings and the buttons and panels that change them. A toggle stores
 * 0 or 1 in the preferences and then reads the value back to draw itself, so the button shows what
 * the store holds. Without a store, each setting reads as its default.
 */
#include "game/race/settings.h"

#include <array>

#include "engine/game_object.h"
#include "engine/services.h"

namespace game {

namespace {
// Static storage: the span and the pointers handed out below stay valid for the whole run.
constexpr std::array kSettings{
    SettingInfo{kHapticsSetting, 1},   SettingInfo{kFrameTimeSetting, 0},
    SettingInfo{kSoundSetting, 1},     SettingInfo{kMusicSetting, 1},
    SettingInfo{kAnalyticsSetting, 1},
};
}  // namespace

std::span<const SettingInfo> KnownSettings() {
  return kSettings;
}

const SettingInfo* FindSetting(std::string_view key) {
  for (const SettingInfo& s : kSettings)
    if (s.key == key) return &s;
  return nullptr;
}

bool SettingOn(const engine::Preferences* prefs, std::string_view key) {
  // An unknown key with nothing stored reads as off.
  const SettingInfo* info = FindSetting(key);
  int fallback = info ? info->defaultValue : 0;
  if (!prefs) return fallback != 0;
  return prefs->GetInt(std::string(key)).value_or(fallback) != 0;
}

std::vector<std::string_view> PreferenceKeys() {
  std::vector<std::string_view> keys{"Level"};
  for (const SettingInfo& s : kSettings) keys.push_back(s.key);
  return keys;
}

void SettingToggle::OnCreate() {
  if (auto* button = gameObject().GetComponent<engine::UIButton>()) {
    // Taken before Show first dims the button, or the dimmed shade would become the "on" colour.
    onColor_ = button->color;
    engine::Ref<SettingToggle> self(this);
    // The handler checks its reference, so a click after the toggle is gone does nothing.
    button->onClick = [self] {
      if (SettingToggle* t = self.get()) t->Toggle();
    };
  }
  Show();
}

bool SettingToggle::on() const {
  return SettingOn(services().preferences, key);
}

void SettingToggle::Toggle() {
  bool next = !on();
  if (services().preferences) services().preferences->SetInt(key, next ? 1 : 0);
  Show();
}

void SettingToggle::Show() {
  bool isOn = on();
  if (text) text->text = label + (isOn ? " ON" : " OFF");
  if (auto* button = gameObject().GetComponent<engine::UIButton>()) {
    // Alpha is kept: a white button turns to 0.45 grey, equally opaque.
    constexpr float kOffShade = 0.45f;
    button->color = isOn ? onColor_ : engine::Vec4(engine::Vec3(onColor_) * kOffShade, onColor_.a);
  }
}

void SettingsMenu::Open() {
  if (menuPanel) menuPanel->SetActive(false);
  if (settingsPanel) settingsPanel->SetActive(true);
}

void SettingsMenu::Back() {
  if (settingsPanel) settingsPanel->SetActive(false);
  if (menuPanel) menuPanel->SetActive(true);
}

}  // namespace game
