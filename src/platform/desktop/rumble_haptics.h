#pragma once
// The device end of the game's pulses: a connected game controller rumbles, briefly and softly
// for a light pulse, longer and harder for a heavy one, unless the player switched haptics off
// in the settings. The game counts its pulses either way.
#include <functional>

#include "engine/services.h"

namespace desktop {

struct Rumble {
  unsigned short low = 0, high = 0;  // motor strengths, 0..65535
  unsigned int ms = 0;
};
Rumble RumbleFor(engine::HapticType type);

class RumbleHaptics : public engine::Haptics {
 public:
  // `prefs` holds the settings (not owned); `device` rumbles whatever is connected.
  RumbleHaptics(const engine::Preferences* prefs, std::function<void(const Rumble&)> device)
      : prefs_(prefs), device_(std::move(device)) {}
  void Impact(engine::HapticType type) override;
  void SetPreferences(const engine::Preferences* prefs) { prefs_ = prefs; }

 private:
  const engine::Preferences* prefs_;
  std::function<void(const Rumble&)> device_;
};

}  // namespace desktop
