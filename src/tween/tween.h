#pragma once
// Tweens: a value driven from 0 to 1 over a duration, eased, advanced once per frame. Several
// may run on one target at once; none stops another.
#include <functional>
#include <memory>
#include <vector>

#include "tween/callback.h"
#include "tween/curve.h"

namespace tween {

struct Tween {
  float duration = 0;  // seconds; 0 applies the end at the first advance
  float elapsed = 0;
  // Eased progress: the curve read at the linear progress in [0, 1]; no curve means linear.
  std::shared_ptr<const Curve> ease;
  Callback<void(float eased)> apply;
  // Returns false once the target is gone; the tween then ends without applying.
  Callback<bool()> alive;
};

class Runner {
 public:
  // Room for the tweens a race runs at once, so that starting one mid-race allocates nothing.
  Runner() {
    tweens_.reserve(64);
    done_.reserve(64);
  }
  void Add(Tween t) { tweens_.push_back(std::move(t)); }
  // Advances every tween by dt; tweens added while advancing wait for the next call.
  void Advance(float dt);
  std::size_t active() const { return tweens_.size(); }
  void Clear() { tweens_.clear(); }

 private:
  std::vector<Tween> tweens_;
  std::vector<unsigned char> done_;  // scratch of Advance
};

// From `from` to `to` over `duration`, eased by `ease` (may be null for linear).
template <class Set, class Alive = std::nullptr_t>
Tween FloatTween(float from, float to, float duration, std::shared_ptr<const Curve> ease, Set set,
                 Alive alive = nullptr) {
  Tween t;
  t.duration = duration;
  t.ease = std::move(ease);
  t.alive = std::move(alive);
  t.apply = [from, to, set = std::move(set)](float e) { set(from + (to - from) * e); };
  return t;
}

}  // namespace tween
