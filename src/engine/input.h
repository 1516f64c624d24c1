#pragma once
// Pointer input as the game reads it: down / held / up in this frame, position in pixels
// (origin bottom-left, y up) and the screen size. The front end queues raw events; BeginFrame
// turns them into this frame's state.
#include <functional>
#include <vector>

namespace engine {

// Cancel: the system took the pointer (a call, the notification shade): it is no longer held,
// but it did not lift, so nothing it pressed or aimed at acts.
enum class PointerAction { Down, Move, Up, Cancel };

struct PointerEvent {
  PointerAction action = PointerAction::Move;
  float x = 0;
  float y = 0;
};

class Input {
 public:
  void Queue(PointerEvent e) { queued_.push_back(e); }
  void PointerDown(float x, float y) { Queue({PointerAction::Down, x, y}); }
  void PointerMove(float x, float y) { Queue({PointerAction::Move, x, y}); }
  void PointerUp(float x, float y) { Queue({PointerAction::Up, x, y}); }
  void PointerCancel(float x, float y) { Queue({PointerAction::Cancel, x, y}); }
  void SetScreenSize(int width, int height) {
    screenWidth_ = width;
    screenHeight_ = height;
  }

  // Applies the queued events; called once at the start of every frame.
  void BeginFrame();

  bool pointerDown() const { return down_; }            // went down this frame
  bool pointerHeld() const { return held_; }            // is down now
  bool pointerUp() const { return up_; }                // went up this frame
  bool pointerCancelled() const { return cancelled_; }  // was taken away this frame
  float pointerX() const { return x_; }
  float pointerY() const { return y_; }
  // Where the pointer last went down (a tap's start).
  float pointerDownX() const { return downX_; }
  float pointerDownY() const { return downY_; }
  // Where the pointer went up this frame, and whether that ended a press of this same frame
  // (false when a press from before ended and a new one began).
  float pointerUpX() const { return upX_; }
  float pointerUpY() const { return upY_; }
  bool upAfterDown() const { return upAfterDown_; }
  int screenWidth() const { return screenWidth_; }
  int screenHeight() const { return screenHeight_; }

  // Sees every event as it is applied (input recording).
  std::function<void(const PointerEvent&)> onEvent;

 private:
  std::vector<PointerEvent> queued_;
  bool down_ = false, held_ = false, up_ = false, cancelled_ = false;
  float x_ = 0, y_ = 0;
  float downX_ = 0, downY_ = 0;
  float upX_ = 0, upY_ = 0;
  bool upAfterDown_ = false;
  int screenWidth_ = 1080, screenHeight_ = 1920;
};

}  // namespace engine
