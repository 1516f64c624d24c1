/*
 * Clears the whole screen to a light blue and draws nothing of the scene. The three GL functions
 * are looked up once, at creation, and Draw calls them through the kept pointers.
 */
#include "platform/desktop/renderer_stand_in.h"

namespace render {

namespace {
using ClearColor = void (*)(float, float, float, float);
using Clear = void (*)(unsigned int);
using Viewport = void (*)(int, int, int, int);

class StandIn : public Renderer {
 public:
  explicit StandIn(void* (*getProc)(const char*))
      : clearColor_(reinterpret_cast<ClearColor>(getProc("glClearColor"))),
        clear_(reinterpret_cast<Clear>(getProc("glClear"))),
        viewport_(reinterpret_cast<Viewport>(getProc("glViewport"))) {}
  void Draw(engine::Scene&, int width, int height, const Overlay& overlay) override {
    viewport_(0, 0, width, height);
    // Paused, the colour keeps 40% of its strength: green falls from 0.7 to 0.28.
    float dim = overlay.paused ? 0.4f : 1.f;
    clearColor_(0.45f * dim, 0.7f * dim, 0.95f * dim, 1.f);
    clear_(0x00004000 | 0x00000100);  // colour and depth
  }
  void ContextLost() override {}
  void ContextRestored() override {}
  // Nothing writes these, so they stay at zero.
  const FrameStats& stats() const override { return stats_; }

 private:
  ClearColor clearColor_;
  Clear clear_;
  Viewport viewport_;
  FrameStats stats_;
};
}  // namespace

std::unique_ptr<Renderer> Renderer::Create(void* (*getProc)(const char*)) {
  return std::make_unique<StandIn>(getProc);
}

}  // namespace render
