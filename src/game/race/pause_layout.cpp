#include "game/race/pause_layout.h"

#include <algorithm>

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

  const glm::vec2 row{620 * s, 170 * s};
  const float gap = 50 * s, pad = 60 * s, title = 200 * s;
  // The progress bar (scene data) runs across the top at 95 % of the height; the card keeps
  // below its marks.
  const float top = h * 0.95f - 60 * s;
  const bool column = pad * 2 + title + 4 * row.y + 3 * gap <= top - margin;
  const int across = column ? 1 : 2, down = 4 / across;
  const glm::vec2 card{across * row.x + (across - 1) * gap + 2 * pad,
                       2 * pad + title + down * row.y + (down - 1) * gap};
  const float centreY = std::min(h * 0.5f, top - card.y * 0.5f);
  l.card = {{w * 0.5f, centreY}, card};
  const float cardTop = centreY + card.y * 0.5f;
  l.title = {{w * 0.5f, cardTop - pad - title * 0.5f}, {card.x - 2 * pad, title}};
  engine::ScreenRect* rows[] = {&l.resume, &l.sound, &l.haptics, &l.restart};
  for (int i = 0; i < 4; ++i) {
    const int x = i % across, y = i / across;
    const float left = w * 0.5f - card.x * 0.5f + pad;
    *rows[i] = {{left + row.x * 0.5f + x * (row.x + gap),
                 cardTop - pad - title - row.y * 0.5f - y * (row.y + gap)},
                row};
  }
  return l;
}

}  // namespace game
