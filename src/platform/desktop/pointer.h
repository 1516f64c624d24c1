#pragma once
// Mouse and finger positions turned into the game's screen pixels: the drawable's pixels, origin
// bottom-left, y up (frontend::PointerOwner decides which of them the game hears).

namespace desktop {

struct Size {
  int width = 0, height = 0;
};

struct GamePoint {
  float x = 0, y = 0;
};

// A mouse position in window points (origin top-left, y down; a high-DPI drawable has more
// pixels than the window has points).
GamePoint FromWindow(float x, float y, Size window, Size drawable);
// A finger position as SDL gives it: 0..1 across the window, origin top-left.
GamePoint FromTouch(float nx, float ny, Size drawable);

}  // namespace desktop
