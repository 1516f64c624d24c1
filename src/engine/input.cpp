/*
 * Folds the queued events, in order, into one frame's state; held_ and the positions carry over
 * between frames.
 */
#include "engine/input.h"

namespace engine {

void Input::BeginFrame() {
  down_ = false;
  up_ = false;
  cancelled_ = false;
  upAfterDown_ = false;
  for (const PointerEvent& e : queued_) {
    if (onEvent) onEvent(e);
    x_ = e.x;
    y_ = e.y;
    // A second Down while held changes only the position, so downX_ and downY_ keep the press's
    // start.
    if (e.action == PointerAction::Down && !held_) {
      down_ = true;
      held_ = true;
      downX_ = e.x;
      downY_ = e.y;
    } else if (e.action == PointerAction::Up && held_) {
      up_ = true;
      held_ = false;
      upAfterDown_ = down_;
      upX_ = e.x;
      upY_ = e.y;
    } else if (e.action == PointerAction::Cancel && held_) {
      held_ = false;
      cancelled_ = true;
    }
  }
  queued_.clear();
}

}  // namespace engine
