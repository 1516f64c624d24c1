#include "render/hazard.h"

#include <algorithm>
#include <cmath>

#include "engine/game_object.h"
#include "physics/collider.h"

namespace render {

namespace {

constexpr Vec4 kRimYellow{0.93f, 0.7f, 0.15f, 0};
constexpr Vec4 kRimDark{0.12f, 0.11f, 0.1f, 0};
// The pit: deep red at its rim, near black in the middle, as a hole glowing from below.
constexpr Vec4 kPitEdge{0.62f, 0.07f, 0.04f, 0};
constexpr Vec4 kPitDeep{0.05f, 0.02f, 0.03f, 0};
constexpr float kRim = 1.1f;     // the striped rim's width, units
constexpr float kBlock = 1.4f;   // one stripe's length along the rim
constexpr float kFade = 3.5f;    // from the pit's red edge to its black middle
constexpr float kLift = 0.045f;  // above the surface and the gap stripes
constexpr float kGateHeight = 7, kGatePost = 0.6f;

// Where the segment a + (b - a) u, u in [0, 1], lies inside the box: [lo, hi], empty when
// lo > hi.
void Clip(const DeathZoneBox& z, Vec3 a, Vec3 b, float& lo, float& hi) {
  lo = 0;
  hi = 1;
  for (int k = 0; k < 3; ++k) {
    float s = glm::dot(a - z.centre, z.axes[k]), d = glm::dot(b - a, z.axes[k]);
    float h = z.half[k];
    if (std::fabs(d) < 1e-6f) {
      if (std::fabs(s) > h) hi = -1;
      continue;
    }
    float u0 = (-h - s) / d, u1 = (h - s) / d;
    if (u0 > u1) std::swap(u0, u1);
    lo = std::max(lo, u0);
    hi = std::min(hi, u1);
  }
}

// A cross line of the road inside the box: its ends and the inside part [lo, hi].
struct Cut {
  Vec3 left, right;
  float lo, hi;
  Vec3 At(float u) const { return left + (right - left) * u; }
  float Width() const { return glm::length(right - left); }
  Vec3 axis() const { return engine::SafeNormalize(right - left); }
};

struct Painter {
  const DeathZoneBox& zone;
  MeshData& out;
  Vec3 lift, normal;

  void Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec4 colour) {
    out.AddQuad(a + lift, b + lift, c + lift, d + lift, normal, colour);
  }

  // The pit's colour at `p`, `edge` units from the pit's side across the road.
  Vec4 PitColour(Vec3 p, float edge) const {
    float along = zone.half[2] - std::fabs(glm::dot(p - zone.centre, zone.axes[2]));
    float f = std::clamp((std::min(edge, along) - kRim) / kFade, 0.f, 1.f);
    return glm::mix(kPitEdge, kPitDeep, f);
  }

  // Blocks of the rim between a and b, alternating from `phase`.
  void RimBlocks(const Cut& a, const Cut& b, float lo, float hi, int phase) {
    float width = a.Width() * (hi - lo);
    int n = std::max(1, int(std::round(width / kBlock)));
    for (int j = 0; j < n; ++j) {
      float u0 = lo + (hi - lo) * float(j) / float(n);
      float u1 = lo + (hi - lo) * float(j + 1) / float(n);
      float v0 = b.lo + (b.hi - b.lo) * (u0 - lo) / (hi - lo);
      float v1 = b.lo + (b.hi - b.lo) * (u1 - lo) / (hi - lo);
      Quad(a.At(u0), a.At(u1), b.At(v1), b.At(v0), (j + phase) % 2 ? kRimDark : kRimYellow);
    }
  }

  // The strip between two cuts: rim blocks at the zone's front and back (`endCell`), rims at
  // the sides and the pit between them elsewhere.
  void Strip(const Cut& a, const Cut& b, bool endCell, int cell) {
    float len = a.Width();
    if (len < 1e-4f) return;
    float rimU = kRim / len;
    if (endCell || a.hi - a.lo < 3 * rimU || b.hi - b.lo < 3 * rimU) {
      RimBlocks(a, b, a.lo, a.hi, cell);
      return;
    }
    Colour(a, b, a.lo, a.lo + rimU, b.lo, b.lo + rimU, cell % 2 ? kRimDark : kRimYellow);
    Colour(a, b, a.hi - rimU, a.hi, b.hi - rimU, b.hi, cell % 2 ? kRimDark : kRimYellow);
    // The pit in columns, so that its colour can darken toward the middle.
    float wa = (a.hi - a.lo - 2 * rimU), wb = (b.hi - b.lo - 2 * rimU);
    int n = std::clamp(int(std::round(wa * len / 1.5f)), 2, 24);
    auto edge = [&](float s, float w) { return std::min(s, 1 - s) * w * len + kRim; };
    for (int j = 0; j < n; ++j) {
      float s0 = float(j) / float(n), s1 = float(j + 1) / float(n);
      Vec3 p0 = a.At(a.lo + rimU + wa * s0), p1 = a.At(a.lo + rimU + wa * s1);
      Vec3 q0 = b.At(b.lo + rimU + wb * s0), q1 = b.At(b.lo + rimU + wb * s1);
      auto base = static_cast<std::uint32_t>(out.vertices.size());
      for (auto [p, e] : {std::pair{p0, edge(s0, wa)}, std::pair{p1, edge(s1, wa)},
                          std::pair{q1, edge(s1, wb)}, std::pair{q0, edge(s0, wb)}})
        out.vertices.push_back({p + lift, normal, PitColour(p, e), {0, 0}});
      out.indices.insert(out.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
  }

  void Colour(const Cut& a, const Cut& b, float a0, float a1, float b0, float b1, Vec4 c) {
    Quad(a.At(a0), a.At(a1), b.At(b1), b.At(b0), c);
  }
};

// A striped frame over the zone where the road enters it, from `a` to `b` across the road:
// it stands up from afar, while the pit on the road is still a thin line.
void AddEntryGate(const DeathZoneBox& zone, Vec3 a, Vec3 b, MeshData& out) {
  Vec3 across = b - a;
  float w = glm::length(across);
  if (w < 2 * kGatePost) return;
  Vec3 x = across / w, y = zone.axes[1], z = engine::SafeNormalize(glm::cross(x, y));
  Mat4 f(1);
  f[0] = Vec4(x, 0);
  f[1] = Vec4(y, 0);
  f[2] = Vec4(z, 0);
  f[3] = Vec4(a, 1);
  for (float at : {kGatePost / 2, w - kGatePost / 2})
    for (int band = 0; band < int(kGateHeight); ++band)
      out.Box(f * Translate({at, band + 0.5f, 0}) * Scale({kGatePost, 1, kGatePost}),
              band % 2 ? kRimDark : kRimYellow);
  int blocks = std::max(2, int(std::round(w / kBlock)));
  for (int c = 0; c < blocks; ++c)
    out.Box(f * Translate({(c + 0.5f) * w / blocks, kGateHeight - 0.9f, 0}) *
                Scale({w / blocks, 1.8f, 0.3f}),
            c % 2 ? kRimDark : kRimYellow);
}

}  // namespace

void FindDeathZones(const engine::GameObject& root, std::vector<DeathZoneBox>& out) {
  out.clear();
  for (const engine::Transform* child : root.transform().children()) {
    const engine::GameObject& g = child->gameObject();
    if (g.tag != "Death") continue;
    const auto* box = g.GetComponent<physics::BoxCollider>();
    if (!box || !box->enabled() || !box->isTrigger()) continue;
    Mat4 m = child->localToWorld();
    DeathZoneBox z;
    z.centre = Vec3(m * Vec4(box->center(), 1));
    bool flat = false;
    for (int k = 0; k < 3; ++k) {
      Vec3 axis(m[k]);
      float scale = glm::length(axis);
      z.half[k] = box->size()[k] * scale * 0.5f;
      flat = flat || !(z.half[k] > 0);
      z.axes[k] = scale > 0 ? axis / scale : Vec3(0);
    }
    if (!flat) out.push_back(z);
  }
}

void AddDeathZoneOver(const DeathZoneBox& zone, Vec3 l0, Vec3 r0, Vec3 l1, Vec3 r1, MeshData& out) {
  // Along the road the zone is cut every block or so; each cut's inside part is clipped to the
  // box, so the marks end where the box ends whatever the road does under it.
  const float hz = zone.half[2];
  const int cells = std::max(2, int(std::round(2 * hz / kBlock)));
  const float cell = 2 * hz / float(cells);
  auto along = [&](Vec3 l, Vec3 r) { return glm::dot((l + r) * 0.5f - zone.centre, zone.axes[2]); };
  const float z0 = along(l0, r0), z1 = along(l1, r1);
  if (std::max(z0, z1) < -hz || std::min(z0, z1) > hz) return;
  float ts[64];
  int n = 0;
  if (std::fabs(z0) <= hz) ts[n++] = 0;
  if (std::fabs(z1 - z0) > 1e-6f) {
    int first = std::max(0, int(std::ceil((std::min(z0, z1) + hz) / cell)));
    int last = std::min(cells, int(std::floor((std::max(z0, z1) + hz) / cell)));
    for (int j = first; j <= last && n < 62; ++j) {
      float t = (-hz + float(j) * cell - z0) / (z1 - z0);
      if (t > 0 && t < 1) ts[n++] = t;
    }
  }
  if (std::fabs(z1) <= hz) ts[n++] = 1;
  std::sort(ts, ts + n);
  auto cutAt = [&](float t) {
    Cut c{glm::mix(l0, l1, t), glm::mix(r0, r1, t), 0, 0};
    Clip(zone, c.left, c.right, c.lo, c.hi);
    return c;
  };
  Painter paint{zone, out, zone.axes[1] * kLift, zone.axes[1]};
  // The road enters the zone here: a gate over its width, a little inside it.
  if (std::fabs(z0) > hz && n > 0 && ts[0] < 1) {
    Cut entry = cutAt(ts[0]);
    Vec3 inward = zone.axes[2] * (z0 < 0 ? 1.f : -1.f) * (kGatePost / 2 + 0.05f);
    if (entry.lo < entry.hi)
      AddEntryGate(zone, entry.At(entry.lo) + entry.axis() * 0.05f + inward,
                   entry.At(entry.hi) - entry.axis() * 0.05f + inward, out);
  }
  for (int j = 0; j + 1 < n; ++j) {
    if (ts[j + 1] - ts[j] < 1e-5f) continue;
    float mid = z0 + (z1 - z0) * (ts[j] + ts[j + 1]) * 0.5f;
    if (std::fabs(mid) > hz) continue;
    Cut a = cutAt(ts[j]), b = cutAt(ts[j + 1]);
    if (a.lo >= a.hi || b.lo >= b.hi) continue;
    int k = std::clamp(int((mid + hz) / cell), 0, cells - 1);
    paint.Strip(a, b, k == 0 || k == cells - 1, k);
  }
}

}  // namespace render
