#include "render/road.h"

#include <algorithm>
#include <cmath>

#include "physics/collider.h"
#include "render/pictures.h"
#include "spline/spline.h"

namespace render {

namespace {

// The collision mesh is a strip of cross sections: vertices 2i (left) and 2i + 1 (right), and
// two triangles between sections i - 1 and i unless a gap opens there.
struct Strip {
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
    std::size_t section = lo / 2 + 1;
    if (section < s.joined.size()) s.joined[section] = true;
  }
  return s;
}

constexpr Vec4 kSlab{0.38f, 0.36f, 0.34f, 0};
constexpr Vec4 kPostWhite{0.93f, 0.93f, 0.9f, 0};
constexpr Vec4 kPostRed{0.85f, 0.12f, 0.1f, 0};
constexpr Vec4 kRail{0.75f, 0.77f, 0.8f, 0};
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

// The slab, rails and posts between sections i - 1 and i.
void AddScenerySection(const Strip& s, std::size_t i, MeshData& out) {
  if (!s.joined[i]) return;
  const float slab = 0.8f;
  Vec3 down(0, -slab, 0);
  std::size_t postEvery = 4;
  Vec3 l0 = s.left(i - 1), l1 = s.left(i), r0 = s.right(i - 1), r1 = s.right(i);
  Vec3 side = engine::SafeNormalize(r1 - l1);
  // The slab's sides and underside, so the road reads as a deck above the drop.
  out.AddQuad(l0 + down, l1 + down, l1, l0, -side, kSlab);
  out.AddQuad(r1 + down, r0 + down, r0, r1, side, kSlab);
  out.AddQuad(l0 + down, r0 + down, r1 + down, l1 + down, {0, -1, 0}, kSlab * 0.6f);
  // A rail on short posts along both edges.
  Vec3 fwd = engine::SafeNormalize((l1 + r1) - (l0 + r0));
  for (int k = 0; k < 2; ++k) {
    Vec3 a = k == 0 ? l0 - side * 0.25f : r0 + side * 0.25f;
    Vec3 b = k == 0 ? l1 - side * 0.25f : r1 + side * 0.25f;
    Vec3 out1 = k == 0 ? -side : side;
    Vec3 h0(0, 0.75f, 0), h1(0, 0.95f, 0);
    out.AddQuad(a + h0, b + h0, b + h1, a + h1, out1, kRail);
    out.AddQuad(b + h0, a + h0, a + h1, b + h1, -out1, kRail * 0.8f);
    out.AddQuad(a + h1, b + h1, b + h1 - out1 * 0.06f, a + h1 - out1 * 0.06f, {0, 1, 0}, kRail);
    if (i % postEvery == 0) {
      Vec4 cap = (i / postEvery) % 2 ? kPostRed : kPostWhite;
      Mat4 f = Frame(b, side, fwd);
      out.Box(f * Translate({0, 0.5f, 0}) * Scale({0.16f, 1.0f, 0.16f}), kPostWhite);
      out.Box(f * Translate({0, 1.07f, 0}) * Scale({0.2f, 0.14f, 0.2f}), cap);
    }
  }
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
    for (std::size_t i = start; i < end; ++i) {
      AddSurfaceSection(s, i, along, out.surface);
      if (i > 0) AddScenerySection(s, i, out.scenery);
    }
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
