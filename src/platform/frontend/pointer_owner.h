#pragma once
// The game's one pointer, made from every device that can press (fingers, the mouse, the keys'
// finger), for the window and the page alike: the first device down owns it; the others wait,
// remembered where they are. When the owner lifts (or is cancelled) while others are down, the
// earliest of them takes over as a new press where it is. Positions are the game's screen
// pixels.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/input.h"

namespace frontend {

class PointerOwner {
 public:
  using Device = std::int64_t;  // a finger's id, or one of the two below
  static constexpr Device kMouse = -1;
  static constexpr Device kKeys = -2;  // the keyboard's and gamepad's finger
  using Sink = std::function<void(const engine::PointerEvent&)>;
  explicit PointerOwner(Sink sink) : sink_(std::move(sink)) {}

  // Each returns whether the event reached the game (the device owns the pointer).
  bool Down(Device d, float x, float y);
  bool Move(Device d, float x, float y);
  // `handOver` false leaves the hand-over to HandOver(), for an event that lifts several
  // fingers at once (the earliest left after all of them takes over).
  bool Up(Device d, float x, float y, bool handOver = true) {
    return Lift(d, x, y, engine::PointerAction::Up, handOver);
  }
  // The system took the press: the game hears a cancel, never a lift.
  bool Cancel(Device d, float x, float y, bool handOver = true) {
    return Lift(d, x, y, engine::PointerAction::Cancel, handOver);
  }
  // Nobody owning the pointer, the earliest device still down takes it as a new press.
  void HandOver();
  // Forgets one device, or every one, without telling the game (focus lost, a hidden page,
  // keys that found the pointer taken: their ends may never come).
  void Forget(Device d);
  void Forget();
  bool owned() const { return owner_.has_value(); }

 private:
  struct Pressed {
    Device device;
    float x, y;
  };
  bool Lift(Device d, float x, float y, engine::PointerAction action, bool handOver);
  Sink sink_;
  std::vector<Pressed> down_;  // earliest first
  std::optional<Device> owner_;
};

}  // namespace frontend
