#include "engine/ui_input.h"

#include <algorithm>

#include "engine/game_object.h"

namespace engine {

ScreenRect ScreenRectOf(const UIElement& e, int w, int h) {
  float scale = std::min(w / kReferenceWidth, h / kReferenceHeight);
  Vec2 centre = e.hasScreenPosition ? Vec2(e.screenPosition.x, e.screenPosition.y)
                                    : Vec2(e.rect.anchor.x * w, e.rect.anchor.y * h);
  return {centre, e.rect.size * scale};
}

UIButton* DispatchClicks(Scene& scene, const Input& input) {
  if (!input.pointerUp()) return nullptr;
  Vec2 p(input.pointerX(), input.pointerY());
  auto buttons = scene.FindObjectsOfType<UIButton>();
  for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
    if (ScreenRectOf(**it, input.screenWidth(), input.screenHeight()).Contains(p)) {
      (*it)->Click();
      return *it;
    }
  }
  return nullptr;
}

}  // namespace engine
