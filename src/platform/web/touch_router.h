#pragma once
// Touches and the mouse on the canvas become the game's one pointer, owned by the rule of
// frontend::PointerOwner; a cancelled touch (the system took it) lets the pointer go without a
// lift. Positions arrive in CSS pixels from the canvas's top-left corner and leave in backing-store
// pixels, origin bottom-left, y up.
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "engine/input.h"
#include "platform/frontend/pointer_owner.h"

namespace web {

// The canvas's CSS size and its backing store's size in pixels.
struct Viewport {
  double cssWidth = 1, cssHeight = 1;
  int pixelWidth = 1, pixelHeight = 1;
};

// Backing-store size for a CSS size: CSS pixels x devicePixelRatio, the ratio capped at 2 (more
// costs fill rate a phone does not have); never below one pixel.
Viewport ViewportFor(double cssWidth, double cssHeight, double devicePixelRatio);

enum class TouchPhase { Start, Move, End, Cancel };

struct Touch {
  long id = 0;
  bool changed = false;  // this touch is one the event is about
  double x = 0, y = 0;   // CSS pixels from the canvas's top-left corner
};

class TouchRouter {
 public:
  using Sink = std::function<void(const engine::PointerEvent&)>;
  explicit TouchRouter(Sink sink) : owner_(std::move(sink)) {}

  void SetViewport(const Viewport& v) { viewport_ = v; }
  const Viewport& viewport() const { return viewport_; }

  void OnTouch(TouchPhase phase, std::span<const Touch> touches);
  // The mouse is one more pointer, owned the same way (a finger down keeps it out).
  void OnMouse(TouchPhase phase, double x, double y);
  // Forgets every finger without telling the game (the page was hidden; its touches' ends may
  // never come).
  void Forget();
  bool owned() const { return owner_.owned(); }

 private:
  Viewport viewport_;
  frontend::PointerOwner owner_;  // who has the pointer
};

}  // namespace web
