#include "render/rider.h"

#include <cmath>

#include "engine/animator.h"

namespace render {

namespace {

constexpr Vec4 kSkin{0.96f, 0.78f, 0.62f, 1};
constexpr Vec4 kShoe{0.12f, 0.12f, 0.14f, 1};
constexpr Vec4 kHair{0.23f, 0.15f, 0.09f, 1};

struct Params {
  float crouch = 0;        // 0 standing .. 1 deep knee bend
  float lean = 0;          // torso pitch forward, degrees
  float spread = 15;       // arms away from the body, degrees
  float raise = 0;         // arms raised forward, degrees
  float rightForward = 0;  // the right arm reaching forward (holding the line), degrees
  float push = 0;          // the back foot off the board, 0..1
  float headDrop = 0;      // head bowed, degrees
  bool legsApart = false;
};

Params ParamsOf(Pose pose, float t) {
  Params p;
  switch (pose) {
    case Pose::Menu:
      p.crouch = 0.1f;
      p.spread = 12;
      break;
    case Pose::Ride:
      p.crouch = 0.55f;
      p.lean = 18;
      p.spread = 40;
      p.raise = 10;
      break;
    case Pose::Push:
      p.crouch = 0.3f;
      p.lean = 10;
      p.spread = 25;
      p.push = 0.5f + 0.5f * std::sin(t * 7.f);
      break;
    case Pose::Towed:
      p.crouch = 0.45f;
      p.lean = -8;
      p.spread = 30;
      p.rightForward = 75;
      break;
    case Pose::Fall:
      p.crouch = 0.2f;
      p.spread = 110 + 20 * std::sin(t * 11.f);
      p.legsApart = true;
      break;
    case Pose::Win:
      p.crouch = 0;
      p.spread = 160 + 10 * std::sin(t * 9.f);
      break;
    case Pose::Lose:
      p.crouch = 0.15f;
      p.spread = 5;
      p.headDrop = 35;
      p.lean = 10;
      break;
  }
  return p;
}

// The figure's joints for a pose, in metres above the feet (0..1.8), facing +z.
struct Skeleton {
  Vec3 hip, neck, head;
  Mat4 chest;  // the torso's frame at the hip
  Vec3 shoulder[2], elbow[2], hand[2];
  Vec3 hipJoint[2], knee[2], foot[2];
};

Skeleton Solve(const Params& p) {
  Skeleton s;
  float hipY = 0.95f - 0.3f * p.crouch;
  s.hip = {0, hipY, -0.05f * p.crouch};
  s.chest = Translate(s.hip) * RotateX(p.lean);
  auto chest = [&](Vec3 v) { return Vec3(s.chest * Vec4(v, 1)); };
  s.neck = chest({0, 0.55f, 0});
  Mat4 headFrame = s.chest * Translate({0, 0.55f, 0}) * RotateX(p.headDrop);
  s.head = Vec3(headFrame * Vec4(0, 0.2f, 0.02f, 1));
  for (int i = 0; i < 2; ++i) {
    float side = i == 0 ? -1.f : 1.f;
    s.shoulder[i] = chest({side * 0.22f, 0.48f, 0});
    // Arm direction: down, swung out sideways by `spread`, forward by `raise`.
    float raise = p.raise + (i == 1 ? p.rightForward : 0);
    Mat4 arm = s.chest * RotateX(-raise) * RotateZ(side * p.spread);
    Vec3 down = Vec3(arm * Vec4(0, -1, 0, 0));
    s.elbow[i] = s.shoulder[i] + down * 0.3f;
    Vec3 fore = Vec3(arm * RotateX(-15) * Vec4(0, -1, 0, 0));
    s.hand[i] = s.elbow[i] + fore * 0.28f;
    s.hipJoint[i] = s.hip + Vec3(side * 0.11f, 0, 0);
    float footZ = i == 0 ? -0.12f : 0.16f;
    float footX = side * (p.legsApart ? 0.35f : 0.16f);
    s.foot[i] = {footX, 0.2f, footZ};
    if (i == 0 && p.push > 0) s.foot[i] += Vec3(0.08f, 0.05f + 0.1f * p.push, -0.35f * p.push);
    // Knee: bend forward out of the hip-to-foot line so that thigh and shin are 0.42 each.
    Vec3 d = s.foot[i] - s.hipJoint[i];
    float len = glm::length(d);
    float bend = len < 0.84f ? std::sqrt(0.42f * 0.42f - len * len * 0.25f) : 0;
    s.knee[i] = s.hipJoint[i] + d * 0.5f + Vec3(side * 0.03f, 0, 1) * bend;
  }
  return s;
}

// A cylinder from a to b of thickness t.
Mat4 Limb(Vec3 a, Vec3 b, float t) {
  Vec3 d = b - a;
  float len = glm::length(d);
  engine::Quat q(Vec3(0, 1, 0), len > 1e-5f ? d / len : Vec3(0, 1, 0));
  return Trs((a + b) * 0.5f, q, {t, len, t});
}

Mat4 Ball(Vec3 c, float d) {
  return Translate(c) * Scale({d, d, d});
}

// From the figure's metres (feet at 0) to the body object's space: the template's box.
Mat4 Fit(Vec3 size, Vec3 offset) {
  Vec3 k = size / Vec3(0.7f, 1.7f, 0.45f);
  return Translate(offset - Vec3(0, size.y * 0.5f, 0)) * Scale({k.x, k.y, k.x}) *
         Translate({0, -0.1f, 0});
}

Vec4 TrousersOf(Vec4 paint) {
  return {paint.r * 0.35f + 0.08f, paint.g * 0.35f + 0.08f, paint.b * 0.35f + 0.1f, 1};
}
Vec4 ShirtOf(Vec4 paint) {
  return {paint.r, paint.g, paint.b, 1};
}

}  // namespace

Vec4 PartColour(const RiderPart& part, Vec4 paint) {
  switch (part.paint) {
    case RiderPart::Paint::Shirt:
      return ShirtOf(paint);
    case RiderPart::Paint::Trousers:
      return TrousersOf(paint);
    case RiderPart::Paint::Own:
      break;
  }
  return part.color;
}

bool PoseMoves(Pose pose) {
  return pose == Pose::Push || pose == Pose::Fall || pose == Pose::Win;
}

Pose PoseOf(const engine::Animator* a, bool towed) {
  if (!a) return towed ? Pose::Towed : Pose::Ride;
  if (a->GetBool("GameFinished")) return a->GetBool("Win") ? Pose::Win : Pose::Lose;
  const std::string* last = a->lastTrigger();
  if (last && *last == "Fall") return Pose::Fall;
  if (last && *last == "Menu") return Pose::Menu;
  if (towed) return Pose::Towed;
  if (a->GetBool("Slow")) return Pose::Push;
  return Pose::Ride;
}

std::vector<RiderPart> BuildRider(Pose pose, float t, Vec4 paint, Vec3 size, Vec3 offset) {
  std::vector<RiderPart> parts;
  BuildRider(pose, t, paint, size, offset, parts);
  return parts;
}

void BuildRider(Pose pose, float t, Vec4 paint, Vec3 size, Vec3 offset,
                std::vector<RiderPart>& parts) {
  parts.clear();
  Params p = ParamsOf(pose, t);
  Skeleton s = Solve(p);
  Mat4 fit = Fit(size, offset);
  using Paint = RiderPart::Paint;
  const Vec4 trousers = TrousersOf(paint), shirt = ShirtOf(paint);
  auto add = [&](Model m, const Mat4& local, const Vec4& c) {
    const Paint role = &c == &shirt ? Paint::Shirt : &c == &trousers ? Paint::Trousers : Paint::Own;
    parts.push_back({m, fit * local, c, role});
  };
  // Torso: a rounded block from hip to neck.
  add(Model::Capsule, s.chest * Translate({0, 0.3f, 0}) * Scale({0.44f, 0.7f, 0.28f}), shirt);
  add(Model::Sphere, Ball(s.head, 0.3f), kSkin);
  // Hair over the crown and the back of the head (a hat, when drawn, sits over it).
  add(Model::Sphere, Translate(s.head + Vec3(0, 0.045f, -0.035f)) * Scale({0.31f, 0.25f, 0.29f}),
      kHair);
  // Eyes face the way the rider rides, so which way it goes reads at a glance.
  for (float x : {-0.06f, 0.06f})
    add(Model::Ball, Ball(s.head + Vec3(x, 0.02f, 0.13f), 0.05f), {0.1f, 0.1f, 0.12f, 1});
  for (int i = 0; i < 2; ++i) {
    add(Model::Cylinder, Limb(s.shoulder[i], s.elbow[i], 0.12f), shirt);
    add(Model::Cylinder, Limb(s.elbow[i], s.hand[i], 0.1f), shirt);
    add(Model::Ball, Ball(s.hand[i], 0.12f), kSkin);
    add(Model::Cylinder, Limb(s.hipJoint[i], s.knee[i], 0.16f), trousers);
    add(Model::Cylinder, Limb(s.knee[i], s.foot[i], 0.13f), trousers);
    add(Model::Ball, Ball(s.knee[i], 0.15f), trousers);
    add(Model::Box, Translate(s.foot[i] + Vec3(0, -0.04f, 0.05f)) * Scale({0.13f, 0.1f, 0.28f}),
        kShoe);
  }
  add(Model::Ball, Ball(s.hip, 0.3f), trousers);
}

AccessoryDeltas AccessoryDeltasOf(Pose pose, float t, Vec3 size, Vec3 offset) {
  // Standing never changes: solved once.
  static const Skeleton stand = Solve(ParamsOf(Pose::Menu, 0));
  const Skeleton now = Solve(ParamsOf(pose, t));
  Mat4 fit = Fit(size, offset);
  AccessoryDeltas d;
  // Hats follow the head, everything else the chest.
  d.headY = Vec3(fit * Vec4(stand.neck, 1)).y;
  Mat4 head = now.chest * Translate({0, 0.55f, 0}) * RotateX(ParamsOf(pose, t).headDrop);
  d.head = fit * head * glm::inverse(Translate(stand.neck)) * glm::inverse(fit);
  d.chest = fit * now.chest * glm::inverse(stand.chest) * glm::inverse(fit);
  return d;
}

Mat4 AccessoryDelta(Pose pose, float t, Vec3 local, Vec3 size, Vec3 offset) {
  AccessoryDeltas d = AccessoryDeltasOf(pose, t, size, offset);
  return local.y > d.headY ? d.head : d.chest;
}

}  // namespace render
