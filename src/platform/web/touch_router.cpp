/*
 * Scales canvas touches from CSS to backing-store pixels and hands the changed ones to the
 * PointerOwner, which decides whose finger is the pointer. The mouse takes the same path as a
 * touch with its own id. SetViewport must follow each resize, or taps land in the wrong place.
 */
#include "platform/web/touch_router.h"

#include <algorithm>
#include <cmath>

namespace web {

Viewport ViewportFor(double cssWidth, double cssHeight, double ratio) {
  if (!std::isfinite(ratio) || ratio <= 0) ratio = 1;
  ratio = std::min(ratio, 2.0);
  auto px = [ratio](double css) {
    if (!std::isfinite(css) || css < 0) css = 0;
    // With a ratio of 3 capped to 2, 360.4 CSS pixels become 720.8, rounded to 721; 0 becomes 1.
    return std::max(1, static_cast<int>(std::lround(css * ratio)));
  };
  Viewport v;
  // Never zero, because OnTouch divides by it.
  v.cssWidth = std::isfinite(cssWidth) && cssWidth > 0 ? cssWidth : 1;
  v.cssHeight = std::isfinite(cssHeight) && cssHeight > 0 ? cssHeight : 1;
  v.pixelWidth = px(cssWidth);
  v.pixelHeight = px(cssHeight);
  return v;
}

void TouchRouter::OnTouch(TouchPhase phase, std::span<const Touch> touches) {
  const Viewport& v = viewport_;
  for (const Touch& t : touches) {
    if (!t.changed) continue;
    float x = static_cast<float>(t.x * v.pixelWidth / v.cssWidth);
    // Flips the axis: in 800 CSS pixels backed by 1600, y = 100 becomes 1600 - 200 = 1400.
    float y = static_cast<float>(v.pixelHeight - t.y * v.pixelHeight / v.cssHeight);
    switch (phase) {
      case TouchPhase::Start:
        owner_.Down(t.id, x, y);
        break;
      case TouchPhase::Move:
        owner_.Move(t.id, x, y);
        break;
      case TouchPhase::End:
        owner_.Up(t.id, x, y, false);
        break;
      case TouchPhase::Cancel:
        owner_.Cancel(t.id, x, y, false);
        break;
    }
  }
  // After every finger the event lifts: the earliest one still down takes over.
  if (phase != TouchPhase::Start) owner_.HandOver();
}

void TouchRouter::OnMouse(TouchPhase phase, double x, double y) {
  Touch t{frontend::PointerOwner::kMouse, true, x, y};
  OnTouch(phase, std::span<const Touch>(&t, 1));
}

void TouchRouter::Forget() {
  owner_.Forget();
}

}  // namespace web
