/*
 * Turns a pulse into motor strengths and milliseconds and passes it on, unless there is no device
 * function or haptics are off.
 */
#include "platform/desktop/rumble_haptics.h"

#include "game/race/settings.h"

namespace desktop {

Rumble RumbleFor(engine::HapticType type) {
  if (type == engine::HapticType::LightImpact) return {0x2000, 0x4000, 25};
  return {0xC000, 0xFFFF, 70};
}

void RumbleHaptics::Impact(engine::HapticType type) {
  if (!device_ || !game::SettingOn(prefs_, game::kHapticsSetting)) return;
  device_(RumbleFor(type));
}

}  // namespace desktop
