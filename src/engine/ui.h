#pragma once
// The UI model: images, texts and buttons on screen-space panels. The front end draws them and
// turns taps into button clicks; the game only sets what they show.
#include <functional>
#include <optional>
#include <string>

#include "engine/component.h"
#include "engine/renderer.h"

namespace engine {

// Where an element sits: anchor as a share of the screen (0..1, origin bottom-left), size in
// pixels of a 1080 x 1920 reference screen (see UiScale). On a screen wider than tall the
// landscape anchor, if any, places it instead. A screen position set by the game overrides both.
struct UIRect {
  Vec2 anchor{0.5f, 0.5f};
  Vec2 size{200, 100};
  std::optional<Vec2> landscapeAnchor;
};

class UIElement : public Component {
 public:
  UIRect rect;
  Vec4 color{1, 1, 1, 1};  // w is the opacity the element is drawn with
  float scale = 1;         // drawn at this multiple of its size, about its centre
  // Set by game code that places the element itself (pixels x, y and depth).
  bool hasScreenPosition = false;
  Vec3 screenPosition{0};
  void SetScreenPosition(Vec3 p) {
    screenPosition = p;
    hasScreenPosition = true;
  }
};

class UIImage : public UIElement {
 public:
  TextureRef sprite;
  float fillAmount = 1;  // 0 empty to 1 full
};

class UIText : public UIElement {
 public:
  std::string text;
  float fontSize = 48;
};

class UIButton : public UIElement {
 public:
  std::function<void()> onClick;
  std::string action;  // the name of the bound action, if the data bound one
  void Click() {
    if (onClick) onClick();
  }
};

}  // namespace engine
