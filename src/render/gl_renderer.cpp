#include <chrono>

#include "render/gl.h"
#include "render/renderer.h"

namespace render {

namespace {

class GlRenderer final : public Renderer {
 public:
  explicit GlRenderer(void* (*getProc)(const char*)) : getProc_(getProc) { gl_.Load(getProc_); }

  void Draw(const engine::Scene&, int width, int height, const Overlay&) override {
    stats_ = {};
    auto t0 = std::chrono::steady_clock::now();
    gl_.Viewport(0, 0, width, height);
    gl_.ClearColor(0.42f, 0.66f, 0.92f, 1);
    gl_.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    stats_.submitMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  void ContextLost() override {}
  void ContextRestored() override { gl_.Load(getProc_); }
  const FrameStats& stats() const override { return stats_; }

 private:
  void* (*getProc_)(const char*);
  Gl gl_;
  FrameStats stats_;
};

}  // namespace

Renderer::~Renderer() = default;

std::unique_ptr<Renderer> Renderer::Create(void* (*getProc)(const char*)) {
  return std::make_unique<GlRenderer>(getProc);
}

}  // namespace render
