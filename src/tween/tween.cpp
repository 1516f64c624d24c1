#include "tween/tween.h"

namespace tween {

void Runner::Advance(float dt) {
  std::size_t n = tweens_.size();
  std::vector<unsigned char>& done = done_;
  done.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (tweens_[i].alive && !tweens_[i].alive()) {
      done[i] = true;
      continue;
    }
    tweens_[i].elapsed += dt;
    float p = tweens_[i].duration > 0 ? tweens_[i].elapsed / tweens_[i].duration : 1.f;
    if (p >= 1.f) {
      p = 1.f;
      done[i] = true;
    }
    float e = tweens_[i].ease ? tweens_[i].ease->Evaluate(p) : p;
    // The callback may add tweens and move the vector: it is called from outside it, and put
    // back at its index, which stays this tween's.
    if (!tweens_[i].apply) continue;
    Callback<void(float)> apply = std::move(tweens_[i].apply);
    apply(e);
    if (i < tweens_.size()) tweens_[i].apply = std::move(apply);
  }
  std::size_t w = 0;
  for (std::size_t i = 0; i < tweens_.size(); ++i) {
    if (i < n && done[i]) continue;
    if (w != i) tweens_[w] = std::move(tweens_[i]);
    ++w;
  }
  tweens_.resize(w);
}

}  // namespace tween
