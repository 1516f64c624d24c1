#pragma once
// How much of the picture a model covers, measured on a draw list: the rectangle on the screen
// around the part of its box in front of the camera (a bound, so never less than the model).
#include "render/draw_list.h"

namespace render {

struct Coverage {
  float share = 0;  // of the picture's area, 0 to 1
  Vec4 rect{0};     // x, y, width, height in picture pixels, origin top-left
};

// The unit box under `world` (a model's box) on a width x height picture from `camera`.
Coverage BoxCoverage(const CameraView& camera, int width, int height, const Mat4& world);

// A traffic car (sedan, van or truck model) whose box covers more than kSeeThroughFrom of the
// picture is drawn see-through, fully so (kSeeThroughAlpha) from kSeeThroughAt on, and loses its
// outline: a car the camera passes over or tows close ahead never hides the road and the rider.
inline constexpr float kSeeThroughFrom = 0.2f, kSeeThroughAt = 0.25f, kSeeThroughAlpha = 0.3f;
void SeeThroughCarsFillingTheScreen(DrawList& list);

// The traffic car drawn solid (at least half opaque) that covers the most of the picture; a
// see-through car hides little of what lies behind it.
Coverage LargestCarCoverage(const DrawList& list);

}  // namespace render
