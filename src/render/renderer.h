#pragma once
// The game's renderer: draws the loaded scene with OpenGL ES 3.0 / WebGL2. It only reads game
// state. The desktop window, the browser build and `towline shot` all draw through it.
#include <memory>
#include <string>

#include "render/overlay.h"

namespace engine {
class Scene;
}

namespace render {

struct DrawList;

struct FrameStats {
  int drawCalls = 0;
  int triangles = 0;
  double buildMs = 0;   // CPU time to build the draw list from the scene
  double submitMs = 0;  // CPU time to hand the draw list to GL
};

class Renderer {
 public:
  // Needs a current OpenGL ES 3.0 / WebGL2 context; loads GL entry points through `getProc`
  // (SDL_GL_GetProcAddress / eglGetProcAddress; may be null where GL is linked, as on the web).
  static std::unique_ptr<Renderer> Create(void* (*getProc)(const char*));
  virtual ~Renderer();
  // Draws the scene as it stands into the bound framebuffer, width x height pixels. Never
  // changes game state.
  virtual void Draw(const engine::Scene& scene, int width, int height,
                    const Overlay& overlay = {}) = 0;
  // Keeps the renderer's own animation clocks (the praise popup) running through frames that
  // are stepped but not drawn, as `towline shot` does; Draw does it for drawn frames.
  virtual void Observe(const engine::Scene& scene) { (void)scene; }
  // The context was lost: forget every GL object without deleting it. Restored: make them again.
  virtual void ContextLost() = 0;
  virtual void ContextRestored() = 0;
  virtual const FrameStats& stats() const = 0;
  // What the last Draw drew.
  virtual const DrawList& lastDrawList() const = 0;
};

}  // namespace render
