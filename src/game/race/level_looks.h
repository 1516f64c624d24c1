#pragma once
// A level's looks as its data sets them: the sky, the sea, the road's tint and the sunlight.
// Only the renderer reads them; the race never does.
#include <optional>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/portable_math.h"

namespace game {

struct Looks {
  // What a level that says nothing looks like: a clear blue day.
  engine::Vec3 skyTop{0.2f, 0.45f, 0.85f};
  engine::Vec3 skyHorizon{0.75f, 0.87f, 0.97f};  // also the haze far things fade into
  engine::Vec3 sea{0.16f, 0.42f, 0.55f};
  std::optional<engine::Vec3> road;  // the road picture's tint; none keeps its material's
  engine::Vec3 sunColor{1.0f, 0.96f, 0.88f};
  float sunHeight = 54.7f;                     // degrees above the horizon
  float sunBearing = -138.4f;                  // degrees from +z towards +x, seen from above
  engine::Vec3 skyLight{0.30f, 0.33f, 0.40f};  // the sky's light on what faces up
  static constexpr float kMinSunHeight = 10, kMaxSunHeight = 90;

  // The unit direction towards the sun.
  engine::Vec3 SunDirection() const {
    float sh, ch, sb, cb;
    engine::pmath::SinCos(sunHeight * engine::pmath::kDegToRad, sh, ch);
    engine::pmath::SinCos(sunBearing * engine::pmath::kDegToRad, sb, cb);
    return {ch * sb, sh, ch * cb};
  }
};

class LevelLooks : public engine::Component {
 public:
  Looks looks;
};

}  // namespace game
