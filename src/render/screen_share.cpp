/*
 * Measures how much of the frame a box's screen rectangle covers, and fades cars that cover too
 * much. Both passes over the draw list project each car's unit cube through its world matrix. The
 * fading pass rewrites alpha, which the largest-car search reads, so the search's answer depends
 * on whether fading ran first.
 */
#include "render/screen_share.h"

#include <algorithm>

namespace render {

Coverage BoxCoverage(const CameraView& camera, int width, int height, const Mat4& world) {
  Coverage out;
  if (width <= 0 || height <= 0) return out;
  // The corners in the camera's space (GL's: looking along -z).
  Mat4 toCamera = camera.view * world;
  Vec3 corner[8];
  for (int i = 0; i < 8; ++i)
    corner[i] =
        Vec3(toCamera * Vec4(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f, 1));
  // The box cut at the near plane: its corners in front and where its edges cross the plane.
  const float nearZ = -camera.nearClip;
  // Room for the most that can be kept: 8 corners plus one crossing on each of the 12 edges.
  Vec3 points[8 + 12];
  int n = 0;
  for (const Vec3& c : corner)
    if (c.z <= nearZ) points[n++] = c;
  for (int i = 0; i < 8; ++i)
    for (int bit : {1, 2, 4}) {
      int j = i | bit;
      // A bit already set gives j == i, so each edge is taken once, from its end with that bit
      // clear.
      if (j == i) continue;
      const Vec3 &a = corner[i], &b = corner[j];
      if ((a.z <= nearZ) == (b.z <= nearZ)) continue;
      // The ends lie on different sides, so the divisor is never zero: a.z = -1.1, b.z = 0.9 and
      // nearZ = -0.1 give t = 0.5.
      float t = (nearZ - a.z) / (b.z - a.z);
      points[n++] = a + (b - a) * t;
    }
  if (n == 0) return out;
  Vec2 lo(1e30f), hi(-1e30f);
  for (int i = 0; i < n; ++i) {
    Vec4 clip = camera.projection * Vec4(points[i], 1);
    Vec2 ndc = Vec2(clip) / std::max(clip.w, 1e-6f);
    Vec2 px((ndc.x * 0.5f + 0.5f) * float(width), (0.5f - ndc.y * 0.5f) * float(height));
    lo = glm::min(lo, px);
    hi = glm::max(hi, px);
  }
  // A box wholly off one side collapses to zero width or height here, so its share is 0.
  lo = glm::clamp(lo, Vec2(0), Vec2(float(width), float(height)));
  hi = glm::clamp(hi, Vec2(0), Vec2(float(width), float(height)));
  Vec2 size = glm::max(hi - lo, Vec2(0));
  out.rect = {lo.x, lo.y, size.x, size.y};
  out.share = size.x * size.y / (float(width) * float(height));
  return out;
}

namespace {

bool IsCar(const DrawItem& it) {
  return it.model == Model::Sedan || it.model == Model::Van || it.model == Model::Truck;
}

}  // namespace

void SeeThroughCarsFillingTheScreen(DrawList& list) {
  if (!list.hasCamera) return;
  for (DrawItem& it : list.items) {
    if (!IsCar(it)) continue;
    float share = BoxCoverage(list.camera, list.width, list.height, it.world).share;
    if (share <= kSeeThroughFrom) continue;
    float t = std::min(1.f, (share - kSeeThroughFrom) / (kSeeThroughAt - kSeeThroughFrom));
    // Halfway up the ramp, alpha is halfway between 1 and kSeeThroughAlpha; min keeps an item that
    // was already fainter.
    it.color.a = std::min(it.color.a, 1 + (kSeeThroughAlpha - 1) * t);
    // Its outline would show as a solid shape through it.
    const engine::Renderer* source = it.source;
    list.outlines.erase(std::remove_if(list.outlines.begin(), list.outlines.end(),
                                       [source](const DrawItem& o) { return o.source == source; }),
                        list.outlines.end());
  }
}

Coverage LargestCarCoverage(const DrawList& list) {
  Coverage best;
  if (!list.hasCamera) return best;
  for (const DrawItem& it : list.items) {
    // Cars below half alpha no longer count as hiding the view.
    if (!IsCar(it) || it.color.a < 0.5f) continue;
    Coverage c = BoxCoverage(list.camera, list.width, list.height, it.world);
    if (c.share > best.share) best = c;
  }
  return best;
}

}  // namespace render
