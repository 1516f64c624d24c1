#include "engine/ui_input.h"

#include <algorithm>

#include "engine/game_object.h"

namespace engine {

float UiScale(int w, int h) {
  float shortSide = static_cast<float>(std::min(w, h)),
        longSide = static_cast<float>(std::max(w, h));
  return std::min(shortSide / kReferenceWidth, longSide / kReferenceHeight);
}

ScreenRect ScreenRectOf(const UIElement& e, int w, int h) {
  Vec2 anchor = w > h && e.rect.landscapeAnchor ? *e.rect.landscapeAnchor : e.rect.anchor;
  Vec2 centre = e.hasScreenPosition ? Vec2(e.screenPosition.x, e.screenPosition.y)
                                    : Vec2(anchor.x * w, anchor.y * h);
  return {centre, e.rect.size * UiScale(w, h)};
}

UIButton* ButtonAt(Scene& scene, Vec2 p, int w, int h) {
  auto buttons = scene.FindObjectsOfType<UIButton>();
  for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
    if (ScreenRectOf(**it, w, h).Contains(p)) return *it;
  return nullptr;
}

UIButton* ClickDispatcher::Dispatch(Scene& scene, const Input& input) {
  int w = input.screenWidth(), h = input.screenHeight();
  auto press = [&] {
    pressed_ = Ref<UIButton>(ButtonAt(scene, {input.pointerDownX(), input.pointerDownY()}, w, h));
  };
  // Events of one frame keep their order: a lift that ends an earlier press comes before a new
  // press of this frame; a press and lift within the frame are one tap.
  bool newPressAfterLift = input.pointerDown() && input.pointerUp() && !input.upAfterDown();
  if (input.pointerDown() && !newPressAfterLift) press();
  if (input.pointerCancelled()) pressed_.reset();  // a taken finger clicks nothing
  UIButton* clicked = nullptr;
  if (input.pointerUp()) {
    UIButton* pressed = pressed_.get();
    pressed_.reset();
    if (pressed && pressed->isActiveAndEnabled() &&
        ButtonAt(scene, {input.pointerUpX(), input.pointerUpY()}, w, h) == pressed) {
      pressed->Click();
      clicked = pressed;
    }
  }
  if (newPressAfterLift) press();
  return clicked;
}

}  // namespace engine
