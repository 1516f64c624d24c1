#pragma once
// Stands in for the renderer until it lands: the same interface, a cleared screen.
#include <memory>
#include <string>

namespace engine {
class Scene;
}

namespace render {

struct Overlay {
  bool paused = false;
  std::string info;
};
struct FrameStats {
  int drawCalls = 0;
  int triangles = 0;
  double buildMs = 0;
  double submitMs = 0;
};

class Renderer {
 public:
  static std::unique_ptr<Renderer> Create(void* (*getProc)(const char*));
  virtual ~Renderer() = default;
  virtual void Draw(engine::Scene& scene, int width, int height, const Overlay& overlay = {}) = 0;
  virtual void ContextLost() = 0;
  virtual void ContextRestored() = 0;
  virtual const FrameStats& stats() const = 0;
};

}  // namespace render
