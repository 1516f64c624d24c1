#pragma once
// The one pointer the game reads, made from a mouse, touch fingers and the keys' finger: the
// first down owns it until it lifts (a second finger is ignored). Positions are turned into the game's screen pixels: the drawable's pixels, origin
// bottom-left, y up.
#include <cstdint>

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

class PointerOwner {
 public:
  static constexpr std::int64_t kMouse = -1;
  static constexpr std::int64_t kKeys = -2;  // the keyboard's and gamepad's finger
  // Each returns whether the event belongs to the owning device and so reaches the game.
  bool Down(std::int64_t device);
  bool Move(std::int64_t device) const { return owner_ == device; }
  bool Up(std::int64_t device);
  void Release() { owner_.reset(); }

 private:
  struct Owner {
    bool set = false;
    std::int64_t device = 0;
    bool operator==(std::int64_t d) const { return set && device == d; }
    void reset() { set = false; }
  } owner_;
};

}  // namespace desktop
