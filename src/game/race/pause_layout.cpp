#include "game/race/pause_layout.h"

namespace game {

PauseLayout LayOutPause(int screenWidth, int screenHeight) {
  // Sizes in reference pixels, scaled against the short side: the smallest button is 44 px
  // tall or more on a 320 x 568 phone.
  const float s = engine::UiScale(screenWidth, screenHeight);
  const float w = float(screenWidth), h = float(screenHeight);
  PauseLayout l;
  const float side = 160 * s, margin = 40 * s;
  // Under the progress bar, on the side away from the place text.
  l.button = {{margin + side * 0.5f, h - 330 * s}, {side, side}};
  // The card: a title, then three rows; 930 reference pixels tall, so it fits a landscape
  // screen as well.
  const glm::vec2 row{620 * s, 170 * s};
  const float gap = 50 * s, pad = 60 * s, title = 200 * s;
  const float cardH = 2 * pad + title + 3 * row.y + 2 * gap;
  l.card = {{w * 0.5f, h * 0.5f}, {row.x + 2 * pad, cardH}};
  float y = h * 0.5f + cardH * 0.5f - pad - title - row.y * 0.5f;
  for (engine::ScreenRect* r : {&l.resume, &l.sound, &l.haptics}) {
    *r = {{w * 0.5f, y}, row};
    y -= row.y + gap;
  }
  return l;
}

}  // namespace game
