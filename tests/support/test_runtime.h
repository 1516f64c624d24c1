#pragma once
// A headless runtime with recording services and a fixed 1/60 s step, for tests.
#include <functional>

#include "engine/runtime.h"
#include "engine/services.h"

namespace testing_support {

inline constexpr float kDt = 1.f / 60.f;

struct TestRuntime {
  explicit TestRuntime(std::uint64_t seed = 1,
                       std::function<void(engine::Scene&)> builder = nullptr)
      : runtime(recording.services(), seed) {
    runtime.SetSceneBuilder(std::move(builder));
    runtime.LoadFirstScene();
  }
  engine::Scene& scene() { return runtime.scene(); }
  void Step(int frames = 1, float dt = kDt) {
    for (int i = 0; i < frames; ++i) runtime.Frame(dt);
  }
  // Steps until `done` holds or `maxFrames` have passed; returns the frames stepped.
  int StepUntil(const std::function<bool()>& done, int maxFrames, float dt = kDt) {
    int i = 0;
    while (i < maxFrames && !done()) {
      runtime.Frame(dt);
      ++i;
    }
    return i;
  }

  engine::RecordingServices recording;
  engine::Runtime runtime;
};

}  // namespace testing_support
