#pragma once
// Every haptic pulse of the game goes through here: a global throttle that drops a request made
// within `interval` of the last pulse unless the caller overrides it.
#include "engine/services.h"

namespace game {

class VibrationManager {
 public:
  VibrationManager() = delete;
  static constexpr int kLightImpact = 4;
  static constexpr int kHeavyImpact = 6;

  static void Vibrate(int type, bool ignoreTimer);

  static inline float interval = -1.f;  // set to 0.06 by the first call
  static inline double lastTime = 0.0;  // game time of the last pulse
  // A fresh process's state; tests start from it.
  static void Reset() {
    interval = -1.f;
    lastTime = 0.0;
  }
};

}  // namespace game
