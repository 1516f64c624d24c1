#pragma once
// Keys and a gamepad played as the finger the game reads, so that they need nothing of their own
// in the game, the recordings or the replays. Steering (arrows, A/D, a stick's tilt) puts a
// finger down at the screen's centre and slides it sideways toward its tilt's share of half the
// screen, back to where it went down when let go; the hook key (Space, Up, the pad's A) lifts
// that finger, which shoots the hook or lets go as lifting a real one does. With no finger down
// the hook key taps: down at the tap point (the panel's button on the menu and the game-over
// panel), up one step later.
#include <vector>

#include "engine/input.h"

namespace headless {
class GameHost;
}

namespace frontend {

struct KeyFingerSettings {
  // Screen widths a second the finger slides, out and back (at 120 degrees a screen width, half
  // a second to a turn of 30 degrees).
  float sweepPerSecond = 0.5f;
  float reach = 0.5f;  // a full tilt's offset from where the finger went down, in screen widths
  float step = 1.f / 60.f;
};

class KeyFinger {
 public:
  explicit KeyFinger(KeyFingerSettings settings = {}) : settings_(settings) {}

  // -1 full left ... +1 full right; 0 lets the finger slide back.
  void SetSteer(float tilt);
  // Lift the finger at the next step (or tap, when none is down).
  void Hook() { hook_ = true; }
  // Forget the finger (the game let it go: a pause, the mouse took over) and any hook asked for.
  void Reset();

  // One fixed step: the pointer events for the game, in the game's pixels (origin bottom-left).
  // `tapX`, `tapY`: where a tap lands.
  std::vector<engine::PointerEvent> Step(int screenWidth, int screenHeight, float tapX, float tapY);

  bool held() const { return held_; }

 private:
  KeyFingerSettings settings_;
  float tilt_ = 0;
  bool hook_ = false;
  bool held_ = false;
  bool tapping_ = false;  // down for a tap: up at the next step
  float downX_ = 0, x_ = 0, y_ = 0;
};

// Where a tap of the hook key lands: the centre of the button that goes on (start on the menu,
// continue on the game-over panel), else the screen's centre.
engine::PointerEvent KeyTapPoint(headless::GameHost& host);

}  // namespace frontend
