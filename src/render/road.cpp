#include "render/road.h"

#include <algorithm>
#include <cmath>

#include "physics/collider.h"
#include "render/hazard.h"
#include "render/pictures.h"
#include "spline/spline.h"

namespace render {

namespace {

// The collision mesh is a strip of cross sections: vertices 2i (left) and 2i + 1 (right), and
// two triangles between sections i - 1 and i unless a gap opens there.
struct Strip {
  // Borrowed from the mesh, which has to outlive the strip.
  const std::vector<Vec3>& v;
  std::vector<bool> joined;  // section i joined to i - 1
  std::size_t sections() const { return v.size() / 2; }
  Vec3 left(std::size_t i) const { return v[2 * i]; }
  Vec3 right(std::size_t i) const { return v[2 * i + 1]; }
};

Strip StripOf(const physics::TriangleMesh& mesh) {
  Strip s{mesh.vertices, std::vector<bool>(mesh.vertices.size() / 2, false)};
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    std::uint32_t lo = std::min({mesh.indices[t], mesh.indices[t + 1], mesh.indices[t + 2]});
    // Halving the lowest index gives the section the quad starts from, so both its triangles mark
    // the same join: {4, 6, 5} has lowest index 4 and {5, 6, 7} has 5, both halve to 2 and mark
    // section 3.
    std::size_t section = lo / 2 + 1;
    if (section < s.joined.size()) s.joined[section] = true;
  }
  return s;
}

constexpr Vec4 kSlab{0.38f, 0.36f, 0.34f, 0};
constexpr Vec4 kPostWhite{0.93f, 0.93f, 0.9f, 0};
constexpr Vec4 kBlack{0.06f, 0.06f, 0.07f, 0};
constexpr Vec4 kWhite{0.97f, 0.97f, 0.97f, 0};

Mat4 Frame(Vec3 origin, Vec3 right, Vec3 forward) {
  Vec3 up = engine::SafeNormalize(glm::cross(forward, right));
  Mat4 m(1);
  m[0] = Vec4(right, 0);
  m[1] = Vec4(up, 0);
  m[2] = Vec4(forward, 0);
  m[3] = Vec4(origin, 1);
  return m;
}

}  // namespace

namespace {

constexpr std::size_t kSectionsPerChunk = 32;  // sections are about two units apart
// How far the scenery reaches beyond the strip's edges: the slab below, the rails above.
constexpr float kSceneryReach = 1.5f;

struct Bounds {
  Vec3 lo{1e30f}, hi{-1e30f};
  void Add(Vec3 p) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  bool empty() const { return lo.x > hi.x; }
};

void AddSurfaceSection(const Strip& s, std::size_t i, float& along, MeshData& out) {
  if (i > 0)
    along += glm::length((s.left(i) + s.right(i)) - (s.left(i - 1) + s.right(i - 1))) * 0.5f;
  float v = along / kRoadPictureLength;
  out.vertices.push_back({s.left(i), {0, 1, 0}, {1, 1, 1, 1}, {0, v}});
  out.vertices.push_back({s.right(i), {0, 1, 0}, {1, 1, 1, 1}, {1, v}});
  if (i > 0 && s.joined[i]) {
    auto a = std::uint32_t(2 * (i - 1));
    out.indices.insert(out.indices.end(), {a, a + 2, a + 1, a + 1, a + 2, a + 3});
  }
}

constexpr Vec4 kWarnYellow{0.93f, 0.7f, 0.15f, 0};
constexpr Vec4 kWarnDark{0.12f, 0.11f, 0.1f, 0};
constexpr Vec4 kKerbRed{0.8f, 0.16f, 0.12f, 0};
constexpr float kGantryHeight = 9;                  // the warning gantry's top above the road
constexpr Vec4 kGantryYellow{1.f, 0.8f, 0.18f, 0};  // brighter: its faces stand in the shade
// How many sections before and after a gap carry the warning stripes (about ten and four units).
constexpr std::size_t kWarnBefore = 5, kWarnAfter = 2;

Vec3 Across(const Strip& s, std::size_t i, float u) {
  return s.left(i) + (s.right(i) - s.left(i)) * std::clamp(u, 0.f, 1.f);
}

// Sections since the last gap behind i, and until the next gap ahead (section i joined to i - 1).
std::size_t ToGapAhead(const Strip& s, std::size_t i) {
  std::size_t n = 0;
  while (i + 1 + n < s.sections() && s.joined[i + 1 + n] && n <= kWarnBefore) ++n;
  return i + 1 + n < s.sections() ? n : kWarnBefore + 1;
}
std::size_t FromGapBehind(const Strip& s, std::size_t i) {
  std::size_t n = 0;
  while (i > n + 1 && s.joined[i - 1 - n] && n <= kWarnAfter) ++n;
  return i > n + 1 ? n : kWarnAfter + 1;
}

// Diagonal yellow stripes over the surface between sections i - 1 and i, a hair above it, with
// the asphalt between them: the warning band at a gap's edges. Light enough not to fill the
// picture when the fall's view looks down on it from close by (the gantry reads from afar).
void AddWarningStripes(const Strip& s, std::size_t i, MeshData& out) {
  const float width = 0.06f, lift = 0.03f;
  Vec3 up(0, lift, 0);
  for (int k = -18; k < 36; ++k) {
    float a0 = float(k + int((i - 1) % 3)) * width, a1 = a0 + width;
    float b0 = a0 + width, b1 = a1 + width;
    if (std::min(a1, b1) <= -width || std::max(a0, b0) >= 1 + width) continue;
    if ((a1 <= 0 && b1 <= 0) || (a0 >= 1 && b0 >= 1)) continue;
    if ((k + 18) % 3 != 0) continue;  // one stripe in three is paint
    out.AddQuad(Across(s, i - 1, a0) + up, Across(s, i, b0) + up, Across(s, i, b1) + up,
                Across(s, i - 1, a1) + up, {0, 1, 0}, kWarnYellow);
  }
}

// The deck's end face at a gap's edge, in stripes, and a dark face below it that falls away, so
// the edge reads as a drop and not as a seam in the road.
void AddGapFace(const Strip& s, std::size_t i, Vec3 facing, MeshData& out) {
  const int stripes = 10;
  Vec3 slab(0, -1.2f, 0), drop(0, -9.f, 0);
  for (int k = 0; k < stripes; ++k) {
    Vec3 a = Across(s, i, float(k) / stripes), b = Across(s, i, float(k + 1) / stripes);
    if (glm::dot(glm::cross(b - a, Vec3(0, 1, 0)), facing) < 0) std::swap(a, b);
    Vec4 c = (k & 1) ? kWarnDark : kWarnYellow;
    out.AddQuad(a + slab, b + slab, b, a, facing, c);
  }
  Vec3 a = s.left(i), b = s.right(i);
  if (glm::dot(glm::cross(b - a, Vec3(0, 1, 0)), facing) < 0) std::swap(a, b);
  out.AddQuad(a + drop, b + drop, b + slab, a + slab, facing, kSlab * 0.35f);
}

// A gantry over the road where a gap opens, in warning stripes: tall enough to read from a few
// seconds away, when the stripes on the road are still a thin line.
void AddGapGantry(const Strip& s, std::size_t i, Vec3 fwd, MeshData& out) {
  Vec3 across = s.right(i) - s.left(i);
  float w = glm::length(across);
  Vec3 right = engine::SafeNormalize(Vec3(across.x, 0, across.z));
  Vec3 ahead = engine::SafeNormalize(Vec3(fwd.x, 0, fwd.z));
  Mat4 f = Frame((s.left(i) + s.right(i)) * 0.5f, right, ahead);
  const float post = 0.9f, height = kGantryHeight, bar = 2.4f;
  for (float x : {-w / 2 - 1.f, w / 2 + 1.f})
    for (int band = 0; band < int(height); ++band)
      out.Box(f * Translate({x, band + 0.5f, 0}) * Scale({post, 1.f, post}),
              band % 2 ? kWarnDark : kGantryYellow);
  int blocks = std::max(6, int(std::round((w + 2) / bar)));
  float cw = (w + 2 + post) / float(blocks);
  for (int c = 0; c < blocks; ++c)
    out.Box(f * Translate({-w / 2 - 1 - post / 2 + (c + 0.5f) * cw, height - bar / 2, 0}) *
                Scale({cw, bar, 0.35f}),
            c % 2 ? kWarnDark : kGantryYellow);
}

// The slab, kerbs, gap warnings and death zones between sections i - 1 and i.
void AddScenerySection(const Strip& s, std::size_t i, const std::vector<DeathZoneBox>* zones,
                       MeshData& out) {
  if (!s.joined[i]) return;
  const float slab = 0.8f;
  Vec3 down(0, -slab, 0);
  Vec3 l0 = s.left(i - 1), l1 = s.left(i), r0 = s.right(i - 1), r1 = s.right(i);
  Vec3 side = engine::SafeNormalize(r1 - l1);
  Vec3 fwd = engine::SafeNormalize((l1 + r1) - (l0 + r0));
  // The slab's sides and underside, so the road reads as a deck above the drop.
  out.AddQuad(l0 + down, l1 + down, l1, l0, -side, kSlab);
  out.AddQuad(r1 + down, r0 + down, r0, r1, side, kSlab);
  out.AddQuad(l0 + down, r0 + down, r1 + down, l1 + down, {0, -1, 0}, kSlab * 0.6f);
  // A low kerb along both edges, red and white in turns: riders run over the edge, so it must
  // not stand up like a wall.
  Vec4 kerb = (i / 2) % 2 ? kKerbRed : kPostWhite;
  for (int k = 0; k < 2; ++k) {
    Vec3 out1 = k == 0 ? -side : side;
    Vec3 a = k == 0 ? l0 : r0, b = k == 0 ? l1 : r1;
    Vec3 h(0, 0.22f, 0), w = out1 * 0.45f;
    out.AddQuad(a + h, b + h, b + h + w, a + h + w, {0, 1, 0}, kerb);
    out.AddQuad(a + w + down, b + w + down, b + h + w, a + h + w, out1, kerb * 0.85f);
    out.AddQuad(b - out1 * 0.01f, a - out1 * 0.01f, a + h, b + h, -out1, kerb * 0.9f);
  }
  if (ToGapAhead(s, i) < kWarnBefore || FromGapBehind(s, i) < kWarnAfter)
    AddWarningStripes(s, i, out);
  // A gap opens after section i, or closed before section i - 1.
  if (i + 1 < s.sections() && !s.joined[i + 1]) {
    AddGapFace(s, i, fwd, out);
    AddGapGantry(s, i, fwd, out);
  }
  if (i >= 2 && !s.joined[i - 1]) AddGapFace(s, i - 1, -fwd, out);
  if (zones)
    for (const DeathZoneBox& z : *zones) AddDeathZoneOver(z, l0, r0, l1, r1, out);
}

void AddBands(const RoadDraw& road, MeshData& out) {
  if (!road.spline) return;
  auto band = [&](double percent, bool checkered) {
    spline::Sample smp = road.spline->Evaluate(percent);
    Vec3 right = smp.right();
    right.y = 0;
    right = engine::SafeNormalize(right);
    Vec3 fwd = engine::SafeNormalize(glm::cross(right, Vec3(0, 1, 0)));
    Mat4 f = Frame(smp.position + Vec3(0, 0.02f, 0), right, fwd);
    float w = road.roadWidth;
    if (!checkered) {
      out.Box(f * Scale({w, 0.02f, 0.7f}), kWhite);
      return;
    }
    int cols = std::max(8, int(std::round(w / 1.2f)));
    float cell = w / cols;
    for (int row = 0; row < 3; ++row)
      for (int c = 0; c < cols; ++c)
        out.Box(f * Translate({-w / 2 + (c + 0.5f) * cell, 0, (row - 1) * cell}) *
                    Scale({cell, 0.02f, cell}),
                (row + c) % 2 ? kBlack : kWhite);
    // A gantry over the finish that shows from far down the road.
    for (float x : {-w / 2 - 0.8f, w / 2 + 0.8f})
      out.Box(f * Translate({x, 5.f, 0}) * Scale({0.6f, 10.f, 0.6f}), kPostWhite);
    for (int c = 0; c < cols + 2; ++c)
      for (int row = 0; row < 2; ++row) {
        float cw = (w + 2.2f) / (cols + 2);
        out.Box(f * Translate({-w / 2 - 1.1f + (c + 0.5f) * cw, 9.7f + row * cw * 0.8f, 0}) *
                    Scale({cw, cw * 0.8f, 0.3f}),
                (row + c) % 2 ? kBlack : kWhite);
      }
  };
  band(0, false);
  band(road.finishPercent, true);
}

RoadChunk ChunkOf(const Bounds& b, const MeshData& surface, std::uint32_t surfaceFirst,
                  const MeshData& scenery, std::uint32_t sceneryFirst) {
  RoadChunk c;
  c.centre = (b.lo + b.hi) * 0.5f;
  c.radius = glm::length(b.hi - b.lo) * 0.5f;
  c.surfaceFirst = surfaceFirst;
  c.surfaceCount = std::uint32_t(surface.indices.size()) - surfaceFirst;
  c.sceneryFirst = sceneryFirst;
  c.sceneryCount = std::uint32_t(scenery.indices.size()) - sceneryFirst;
  return c;
}

}  // namespace

RoadMeshes BuildRoad(const RoadDraw& road) {
  RoadMeshes out;
  if (!road.mesh || road.mesh->vertices.size() < 4) return out;
  Strip s = StripOf(*road.mesh);
  float along = 0;
  for (std::size_t start = 0; start < s.sections(); start += kSectionsPerChunk) {
    auto surfaceFirst = std::uint32_t(out.surface.indices.size());
    auto sceneryFirst = std::uint32_t(out.scenery.indices.size());
    std::size_t end = std::min(s.sections(), start + kSectionsPerChunk);
    Bounds b;
    // A chunk's first triangles join its first section to the last one of the chunk before.
    for (std::size_t i = start > 0 ? start - 1 : 0; i < end; ++i) {
      b.Add(s.left(i));
      b.Add(s.right(i));
    }
    b.lo -= Vec3(kSceneryReach);
    b.hi += Vec3(kSceneryReach);
    std::size_t firstScenery = out.scenery.vertices.size();
    for (std::size_t i = start; i < end; ++i) {
      AddSurfaceSection(s, i, along, out.surface);
      if (i > 0) AddScenerySection(s, i, road.deathZones.get(), out.scenery);
    }
    // What stands higher than the rails (a gap's gantry) widens the chunk.
    for (std::size_t v = firstScenery; v < out.scenery.vertices.size(); ++v)
      b.Add(out.scenery.vertices[v].position);
    out.chunks.push_back(ChunkOf(b, out.surface, surfaceFirst, out.scenery, sceneryFirst));
  }
  auto sceneryFirst = std::uint32_t(out.scenery.indices.size());
  std::size_t firstVertex = out.scenery.vertices.size();
  AddBands(road, out.scenery);
  Bounds b;
  for (std::size_t v = firstVertex; v < out.scenery.vertices.size(); ++v)
    b.Add(out.scenery.vertices[v].position);
  if (!b.empty())
    out.chunks.push_back(ChunkOf(b, out.surface, std::uint32_t(out.surface.indices.size()),
                                 out.scenery, sceneryFirst));
  return out;
}

void VisibleRoad(const std::vector<RoadChunk>& chunks, const CameraView& camera, int width,
                 int height, float fogEnd, std::vector<IndexRun>& surface,
                 std::vector<IndexRun>& scenery) {
  surface.clear();
  scenery.clear();
  auto extend = [](std::vector<IndexRun>& runs, std::uint32_t first, std::uint32_t count) {
    if (count == 0) return;
    if (!runs.empty() && runs.back().first + runs.back().count == first)
      runs.back().count += count;
    else
      runs.push_back({first, count});
  };
  for (const RoadChunk& c : chunks) {
    if (glm::length(c.centre - camera.position) - c.radius > fogEnd) continue;
    if (!InView(camera, width, height, c.centre, c.radius)) continue;
    extend(surface, c.surfaceFirst, c.surfaceCount);
    extend(scenery, c.sceneryFirst, c.sceneryCount);
  }
}

}  // namespace render
