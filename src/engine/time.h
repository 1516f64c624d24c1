#pragma once
#include <cstdint>

namespace engine {

// Frame clock. The front end advances it once per frame; game code reads it, never a clock.
struct Time {
  float deltaTime = 0;          // seconds of this frame
  double time = 0;              // seconds since the game started, including this frame
  std::int64_t frameCount = 0;  // frames begun since the game started
  int targetFrameRate = -1;     // frames per second the game asks the front end for; -1 = default

  void Advance(float dt) {
    deltaTime = dt;
    time += dt;
    ++frameCount;
  }
};

}  // namespace engine
