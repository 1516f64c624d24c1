/*
 * Turns a held tilt and one-shot hook requests into pointer events, at most one a step, so a
 * press, a slide and a lift reach the game in separate steps. Step settles an unfinished tap
 * first, then a hook request, and only then steering; each stage returns early. KeyTapPoint works
 * out from the host's phase and panels where a tap should land.
 */
#include "platform/frontend/key_finger.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/game_object.h"
#include "engine/scene.h"
#include "engine/ui_input.h"
#include "game/race/screens.h"
#include "platform/headless/game_host.h"

namespace frontend {

void KeyFinger::SetSteer(float tilt) {
  tilt_ = std::clamp(tilt, -1.f, 1.f);
}

void KeyFinger::Reset() {
  held_ = false;
  tapping_ = false;
  hook_ = false;
}

std::vector<engine::PointerEvent> KeyFinger::Step(int screenWidth, int screenHeight, float tapX,
                                                  float tapY) {
  using engine::PointerAction;
  std::vector<engine::PointerEvent> out;
  const float width = static_cast<float>(screenWidth);
  // The tap's lift goes out before hook_ is looked at, so a hook asked for meanwhile stays pending
  // for the following step.
  if (tapping_) {
    out.push_back({PointerAction::Up, x_, y_});
    held_ = tapping_ = false;
    return out;
  }
  if (hook_) {
    hook_ = false;
    if (held_) {
      out.push_back({PointerAction::Up, x_, y_});
      held_ = false;
    } else {
      x_ = downX_ = tapX;
      y_ = tapY;
      out.push_back({PointerAction::Down, x_, y_});
      held_ = tapping_ = true;
    }
    return out;
  }
  if (!held_) {
    if (tilt_ == 0) return out;
    x_ = downX_ = width * 0.5f;
    y_ = static_cast<float>(screenHeight) * 0.5f;
    out.push_back({PointerAction::Down, x_, y_});
    held_ = true;
    return out;  // the game takes the press's place as where the drag starts
  }
  // On a screen 1080 wide with the default settings, a press at 540 and a tilt of 0.5 aim at 810.
  // The finger covers at most 0.5 * 1080 / 60 = 9 pixels a step, so it gets there in 30 steps.
  const float target = std::clamp(downX_ + tilt_ * settings_.reach * width, 0.f, width);
  const float most = settings_.sweepPerSecond * width * settings_.step;
  const float next = x_ + std::clamp(target - x_, -most, most);
  // Back at its start the finger stays down without events, so the next hook lifts it instead of
  // tapping.
  if (next != x_) {
    x_ = next;
    out.push_back({PointerAction::Move, x_, y_});
  }
  return out;
}

engine::PointerEvent KeyTapPoint(headless::GameHost& host) {
  engine::Input& input = host.runtime().input();
  engine::PointerEvent centre{engine::PointerAction::Down, input.screenWidth() * 0.5f,
                              input.screenHeight() * 0.5f};
  auto* ui = host.scene().FindObjectOfType<game::UIManager>();
  if (!ui) return centre;
  headless::Phase phase = host.phase();
  if (phase == headless::Phase::Race) return centre;
  bool menu = phase == headless::Phase::Menu;
  engine::GameObject* panel = menu ? ui->menuPanel.get() : ui->gameOverPanel.get();
  const std::string action = menu ? "UIManager.StartGame" : "UIManager.LoadLevel";
  if (!panel || !panel->activeInHierarchy()) return centre;
  std::vector<engine::UIButton*> buttons;
  panel->GetComponentsInChildren(buttons);
  for (engine::UIButton* b : buttons) {
    if (b->action != action) continue;
    auto r = engine::ScreenRectOf(*b, input.screenWidth(), input.screenHeight());
    return {engine::PointerAction::Down, r.centre.x, r.centre.y};
  }
  return centre;
}

}  // namespace frontend
