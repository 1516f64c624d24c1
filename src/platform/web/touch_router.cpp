/*
 * Turns touches and mouse input into one pointer for the game, in screen pixels. The first finger
 * down owns the pointer until it lifts or is cancelled, and other fingers are ignored meanwhile.
 * Emit scales positions with the viewport that ViewportFor computes.
 */
#include "platform/web/touch_router.h"

#include <algorithm>
#include <cmath>

namespace web {

// At ratio 3 the cap of 2 applies: 400 CSS pixels become 800. Unusable sizes become 1, so Emit
// never divides by zero with such a viewport.
Viewport ViewportFor(double cssWidth, double cssHeight, double ratio) {
  if (!std::isfinite(ratio) || ratio <= 0) ratio = 1;
  ratio = std::min(ratio, 2.0);
  auto px = [ratio](double css) {
    if (!std::isfinite(css) || css < 0) css = 0;
    return std::max(1, static_cast<int>(std::lround(css * ratio)));
  };
  Viewport v;
  v.cssWidth = std::isfinite(cssWidth) && cssWidth > 0 ? cssWidth : 1;
  v.cssHeight = std::isfinite(cssHeight) && cssHeight > 0 ? cssHeight : 1;
  v.pixelWidth = px(cssWidth);
  v.pixelHeight = px(cssHeight);
  return v;
}

void TouchRouter::Emit(engine::PointerAction action, double x, double y) {
  const Viewport& v = viewport_;
  float px = static_cast<float>(x * v.pixelWidth / v.cssWidth);
  // Flips y, since CSS counts down from the top: 100 of 400 on an 800-pixel screen gives 600.
  float py = static_cast<float>(v.pixelHeight - y * v.pixelHeight / v.cssHeight);
  sink_({action, px, py});
}

void TouchRouter::OnTouch(TouchPhase phase, std::span<const Touch> touches) {
  for (const Touch& t : touches) {
    if (!t.changed) continue;
    if (phase == TouchPhase::Start) {
      if (owner_) continue;
      owner_ = t.id;
      Emit(engine::PointerAction::Down, t.x, t.y);
      return;
    }
    if (!owner_ || *owner_ != t.id) continue;
    if (phase == TouchPhase::Move) {
      Emit(engine::PointerAction::Move, t.x, t.y);
    } else {
      // A cancelled touch (the system took it) still lifts the finger, or the game would hold
      // a pointer that never comes up.
      owner_.reset();
      Emit(engine::PointerAction::Up, t.x, t.y);
    }
    return;
  }
}

void TouchRouter::OnMouse(TouchPhase phase, double x, double y) {
  Touch t{kMouse, true, x, y};
  OnTouch(phase, std::span<const Touch>(&t, 1));
}

}  // namespace web
