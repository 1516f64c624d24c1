#pragma once
// A tow line's transform chain, read once, mapping a whole line of points at a time: each point
// into the chain's space, its x put in place of the one it had, and back to the world. Each point
// goes through the same operations, in the same order, as engine::PoseChain (and so as the
// transform's own mapping), so the results are the same bits; the points are taken a coordinate
// at a time, which lets the compiler work on several points at once.
#include <cstddef>
#include <vector>

#include "engine/math.h"
#include "engine/pose_chain.h"

namespace game {

class LineChain {
 public:
  LineChain() = default;  // the identity
  explicit LineChain(const engine::Transform& t) : chain_(t) {}
  // Whether it keeps the whole chain (as it stood when read); a deeper one asks the transform.
  bool complete() const { return chain_.complete(); }

  // Fills `out` with the n points from + (to - from) * i / n, each mapped into the chain's
  // space, its x replaced by xs[i], and mapped back. `scratch` keeps the coordinates between
  // calls, so that a line of a size drawn before allocates nothing.
  struct Scratch {
    std::vector<float> x, y, z;
    void Reserve(std::size_t n);
  };
  void MapLine(engine::Vec3 from, engine::Vec3 to, const std::vector<float>& xs, Scratch& scratch,
               std::vector<engine::Vec3>& out) const;

 private:
  engine::PoseChain chain_;  // the poses; a chain deeper than it keeps asks the transform
};

}  // namespace game
