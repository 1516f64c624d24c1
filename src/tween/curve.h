#pragma once
// Animation curves: keys with in/out tangents, cubic Hermite between keys, clamped outside them.
#include <vector>

namespace tween {

struct Key {
  float time = 0;
  float value = 0;
  float inTangent = 0;
  float outTangent = 0;
};

class Curve {
 public:
  Curve() = default;
  explicit Curve(std::vector<Key> keys);
  // A straight line from (t0, v0) to (t1, v1).
  static Curve Linear(float t0, float v0, float t1, float v1);
  // Starts and ends flat: smooth in and out between (t0, v0) and (t1, v1).
  static Curve EaseInOut(float t0, float v0, float t1, float v1);

  // An empty curve reads 0; one key reads its value everywhere.
  float Evaluate(float t) const;
  const std::vector<Key>& keys() const { return keys_; }

 private:
  std::vector<Key> keys_;
};

}  // namespace tween
