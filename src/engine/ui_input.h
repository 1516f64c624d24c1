#pragma once
// Turns taps into button clicks: a pointer that goes up over an active button clicks it (the
// topmost, i.e. the last made, when buttons overlap).
#include "engine/input.h"
#include "engine/scene.h"
#include "engine/ui.h"

namespace engine {

inline constexpr float kReferenceWidth = 1080.f;
inline constexpr float kReferenceHeight = 1920.f;

// Screen rectangle (centre and size in pixels) of an element on a screen of the given size.
struct ScreenRect {
  Vec2 centre;
  Vec2 size;
  bool Contains(Vec2 p) const {
    return p.x >= centre.x - size.x / 2 && p.x <= centre.x + size.x / 2 &&
           p.y >= centre.y - size.y / 2 && p.y <= centre.y + size.y / 2;
  }
};
ScreenRect ScreenRectOf(const UIElement& e, int screenWidth, int screenHeight);

// Clicks the button under a pointer that went up this frame; returns it, or null.
UIButton* DispatchClicks(Scene& scene, const Input& input);

}  // namespace engine
