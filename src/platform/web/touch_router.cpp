#include "platform/web/touch_router.h"

#include <algorithm>
#include <cmath>

namespace web {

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
  float py = static_cast<float>(v.pixelHeight - y * v.pixelHeight / v.cssHeight);
  sink_({action, px, py});
}

void TouchRouter::OnTouch(TouchPhase phase, std::span<const Touch> touches) {
  for (const Touch& t : touches) {
    if (!t.changed) continue;
    auto it =
        std::find_if(down_.begin(), down_.end(), [&](const Touch& d) { return d.id == t.id; });
    if (phase == TouchPhase::Start) {
      if (it == down_.end())
        down_.push_back(t);
      else
        *it = t;
      if (!owner_) {
        owner_ = t.id;
        Emit(engine::PointerAction::Down, t.x, t.y);
      }
      continue;
    }
    if (it == down_.end()) continue;  // a finger we never saw go down, or forgot
    if (phase == TouchPhase::Move) {
      it->x = t.x;
      it->y = t.y;
      if (owner_ == t.id) Emit(engine::PointerAction::Move, t.x, t.y);
      continue;
    }
    down_.erase(it);
    if (owner_ != t.id) continue;
    owner_.reset();
    Emit(phase == TouchPhase::End ? engine::PointerAction::Up : engine::PointerAction::Cancel, t.x,
         t.y);
  }
  // The owner gone, the earliest finger still down steers on: a new press from where it is.
  if (!owner_ && !down_.empty() && phase != TouchPhase::Start) {
    owner_ = down_.front().id;
    Emit(engine::PointerAction::Down, down_.front().x, down_.front().y);
  }
}

void TouchRouter::OnMouse(TouchPhase phase, double x, double y) {
  Touch t{kMouse, true, x, y};
  OnTouch(phase, std::span<const Touch>(&t, 1));
}

void TouchRouter::Forget() {
  down_.clear();
  owner_.reset();
}

}  // namespace web
