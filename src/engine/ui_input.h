#pragma once
// Turns taps into button clicks as touch screens do: a button is clicked by a pointer that went
// down on it and comes up on it (the topmost, i.e. the last made, where buttons overlap). A
// finger that went down elsewhere, or before the button was shown, clicks nothing when it is
// lifted over it.
#include "engine/input.h"
#include "engine/scene.h"
#include "engine/ui.h"

namespace engine {

inline constexpr float kReferenceWidth = 1080.f;
inline constexpr float kReferenceHeight = 1920.f;

// Screen pixels per reference pixel: the short side against the reference's 1080, and the long
// side against its 1920 where that is tighter, so that a layout fits either way round and the
// UI keeps its size when a phone turns sideways.
float UiScale(int screenWidth, int screenHeight);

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

// The topmost active button under a point, or null.
UIButton* ButtonAt(Scene& scene, Vec2 p, int screenWidth, int screenHeight);

// Remembers the button a pointer went down on and clicks it when the pointer comes up on it.
class ClickDispatcher {
 public:
  // Called once per frame after the input has begun it; returns the button clicked, or null.
  UIButton* Dispatch(Scene& scene, const Input& input);

 private:
  Ref<UIButton> pressed_;
};

}  // namespace engine
