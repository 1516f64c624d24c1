#include "render/level_look.h"

namespace render {

void ApplyLooks(const game::Looks& looks, DrawList& list) {
  list.skyTop = Vec4(looks.skyTop, 1);
  list.skyHorizon = Vec4(looks.skyHorizon, 1);
  list.fogColor = list.skyHorizon;  // far things fade into the horizon's haze
  list.seaColor = looks.sea;
  if (looks.road) list.road.color = Vec4(*looks.road, 1);
  list.sunColor = looks.sunColor;
  list.skyLight = looks.skyLight;
  list.sunDirection = looks.SunDirection();
}

}  // namespace render
