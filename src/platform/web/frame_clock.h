#pragma once
// Turns the browser's irregular animation frames into whole fixed game steps: real time piles
// up in an accumulator and leaves it one step at a time, so a race played here replays step for
// step in the simulator.
namespace web {

class FrameClock {
 public:
  // `step` seconds per game step; at most `maxSteps` per animation frame (a stalled tab must not
  // come back to a burst of catch-up work).
  explicit FrameClock(double step, int maxSteps = 8) : step_(step), maxSteps_(maxSteps) {}

  // Adds `seconds` of real time (scaled by `speed`, whole steps stay fixed) and returns how many
  // game steps are due now.
  int Advance(double seconds, int speed = 1);
  // Forgets the time piled up (after a pause or a hidden page nothing is owed).
  void Reset() { accumulated_ = 0; }
  double accumulated() const { return accumulated_; }

 private:
  double step_;
  int maxSteps_;
  double accumulated_ = 0;
};

}  // namespace web
