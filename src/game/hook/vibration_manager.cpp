/*
 * Turns haptic requests into pulses of the platform's service, spaced by game time.
 */
#include "game/hook/vibration_manager.h"

#include "engine/runtime.h"

namespace game {

void VibrationManager::Vibrate(int type, bool ignoreTimer) {
  if (interval < 0.f) interval = 0.06f;
  engine::Runtime* rt = engine::Runtime::Current();
  if (!rt) return;
  double now = rt->time().time;
  if (now < lastTime + interval && !ignoreTimer) return;
  if (rt->services().haptics) rt->services().haptics->Impact(static_cast<engine::HapticType>(type));
  // Forced pulses are recorded too, so they also delay the next unforced one.
  lastTime = rt->time().time;
}

}  // namespace game
