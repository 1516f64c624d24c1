#pragma once
// The rider figure: a posed body made of primitive parts, and the pose read from the rider's
// animation parameters.
#include <cstdint>
#include <vector>

#include "render/models.h"

namespace engine {
class Animator;
}

namespace render {

enum class Pose { Menu, Ride, Push, Towed, Fall, Win, Lose };

// The pose the animation parameters ask for ("Menu", "Start", "Slow", "Fall",
// "GameFinished", "Win"); `towed` while the rider hangs on its hook.
Pose PoseOf(const engine::Animator* animator, bool towed);

struct RiderPart {
  // Which of the rider's colours a part takes: its own (skin, hair, shoes, eyes), the paint as
  // the shirt, or the trousers made from the paint.
  enum class Paint : std::uint8_t { Own, Shirt, Trousers };
  Model model;
  Mat4 local;  // in the body object's space, metres
  Vec4 color;
  Paint paint = Paint::Own;
};

// A part's colour on a rider painted `paint` (what BuildRider gives it with that paint).
Vec4 PartColour(const RiderPart& part, Vec4 paint);
// Whether the figure of `pose` moves with time (else the same at every t).
bool PoseMoves(Pose pose);

// The figure for a pose at time `t` seconds (arms and feet swing), in the colour `paint`,
// fitted to a renderer of `size` with `offset` (the template's 0.7 x 1.7 x 0.45 box at 0.95).
std::vector<RiderPart> BuildRider(Pose pose, float t, Vec4 paint, Vec3 size, Vec3 offset);
// The same into `parts` (cleared first), which a caller keeps from frame to frame.
void BuildRider(Pose pose, float t, Vec4 paint, Vec3 size, Vec3 offset,
                std::vector<RiderPart>& parts);

// Where a body-part accessory (hat, backpack...) at `local` on the body moves in the pose:
// the head's or the chest's displacement from standing.
Mat4 AccessoryDelta(Pose pose, float t, Vec3 local, Vec3 size, Vec3 offset);
// Both displacements it chooses between, for every accessory of one rider at once: an
// accessory above `headY` follows the head, the rest the chest.
struct AccessoryDeltas {
  Mat4 head{1}, chest{1};
  float headY = 0;
};
AccessoryDeltas AccessoryDeltasOf(Pose pose, float t, Vec3 size, Vec3 offset);

}  // namespace render
