#include "platform/web/frame_clock.h"

#include <algorithm>
#include <cmath>

namespace web {

int FrameClock::Advance(double seconds, int speed) {
  speed = std::max(speed, 1);
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  const int cap = maxSteps_ * speed;
  accumulated_ += seconds * speed;
  // A 60 Hz display delivers frames a hair under or over 1/60 s apart; the tolerance keeps
  // that jitter from alternating 0 and 2 steps.
  const double tolerance = step_ * 0.02;
  int steps = 0;
  while (accumulated_ + tolerance >= step_ && steps < cap) {
    accumulated_ -= step_;
    ++steps;
  }
  if (steps == cap) accumulated_ = 0;  // the backlog is dropped, not owed
  return steps;
}

}  // namespace web
