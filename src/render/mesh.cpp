/*
 * Builds transform matrices and adds simple solids to an indexed triangle mesh. A solid is first
 * made near the origin in a temporary mesh, either from separate quads and triangles or from a
 * grid of shared vertices. Append then transforms that mesh and joins it to the target, so
 * repeated calls gather many parts in one mesh. Ring and Prism go over their triangles before that
 * step, comparing winding with a wanted direction.
 */
#include "render/mesh.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace render {

namespace {
constexpr float kPi = 3.14159265358979f;
}

Mat4 Translate(Vec3 t) {
  return glm::translate(Mat4(1), t);
}
Mat4 Scale(Vec3 s) {
  return glm::scale(Mat4(1), s);
}
Mat4 RotateX(float d) {
  return glm::rotate(Mat4(1), glm::radians(d), Vec3(1, 0, 0));
}
Mat4 RotateY(float d) {
  return glm::rotate(Mat4(1), glm::radians(d), Vec3(0, 1, 0));
}
Mat4 RotateZ(float d) {
  return glm::rotate(Mat4(1), glm::radians(d), Vec3(0, 0, 1));
}
// The rightmost factor acts first. With s = 2, a 90 degree turn about y and t = (5, 0, 0), the
// point (1, 0, 0) becomes (2, 0, 0), then (0, 0, -2), then (5, 0, -2).
Mat4 Trs(Vec3 t, const engine::Quat& r, Vec3 s) {
  return glm::translate(Mat4(1), t) * glm::mat4_cast(r) * glm::scale(Mat4(1), s);
}

// `other` must be a different mesh, because pushing into `vertices` while looping over the same
// vector would invalidate the loop. The transform must be affine, as w is dropped without a
// divide.
void MeshData::Append(const MeshData& other, const Mat4& m) {
  // Taken before any push: with 8 vertices already here, index 2 of `other` becomes 10.
  auto base = static_cast<std::uint32_t>(vertices.size());
  // The inverse transpose keeps normals perpendicular under uneven scale: scale (2, 1, 1) turns
  // (1, 1, 0) into (0.5, 1, 0) before normalizing. It needs an invertible 3x3 part, so no axis may
  // be scaled to zero.
  glm::mat3 n = glm::transpose(glm::inverse(glm::mat3(m)));
  for (Vertex v : other.vertices) {
    v.position = Vec3(m * Vec4(v.position, 1));
    v.normal = engine::SafeNormalize(n * v.normal);
    vertices.push_back(v);
  }
  for (auto i : other.indices) indices.push_back(base + i);
}

// Corners must follow the edge in order, since both triangles share the diagonal a-c. The normal
// is stored as given, not checked against the winding.
void MeshData::AddQuad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 normal, Vec4 color) {
  auto base = static_cast<std::uint32_t>(vertices.size());
  vertices.push_back({a, normal, color, {0, 0}});
  vertices.push_back({b, normal, color, {1, 0}});
  vertices.push_back({c, normal, color, {1, 1}});
  vertices.push_back({d, normal, color, {0, 1}});
  indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// The normal comes from the corner order, so swapping two corners reverses it.
void MeshData::AddTriangle(Vec3 a, Vec3 b, Vec3 c, Vec4 color) {
  Vec3 n = engine::SafeNormalize(glm::cross(b - a, c - a));
  auto base = static_cast<std::uint32_t>(vertices.size());
  vertices.push_back({a, n, color, {0, 0}});
  vertices.push_back({b, n, color, {1, 0}});
  vertices.push_back({c, n, color, {0, 1}});
  indices.insert(indices.end(), {base, base + 1, base + 2});
}

void MeshData::Box(const Mat4& m, Vec4 color) {
  Cabin(m, -0.5f, 0.5f, color);
}

// Keep topBack below topFront; the other way round the top face would turn over.
void MeshData::Cabin(const Mat4& m, float topBack, float topFront, Vec4 color) {
  MeshData local;
  // Corners: bottom at y -0.5 spanning z -0.5..0.5; top at y 0.5 spanning topBack..topFront.
  Vec3 b[4] = {
      {-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f}};
  Vec3 t[4] = {{-0.5f, 0.5f, topBack},
               {0.5f, 0.5f, topBack},
               {0.5f, 0.5f, topFront},
               {-0.5f, 0.5f, topFront}};
  auto quad = [&](Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3) {
    // Computed per face because the front and back may lean: with topFront 0.3 the front normal is
    // (0, 0.2, 1) before normalizing.
    Vec3 n = engine::SafeNormalize(glm::cross(p1 - p0, p2 - p0));
    local.AddQuad(p0, p1, p2, p3, n, color);
  };
  quad(b[0], b[1], b[2], b[3]);  // bottom (normal down)
  quad(t[3], t[2], t[1], t[0]);  // top
  quad(b[3], b[2], t[2], t[3]);  // front (+z)
  quad(b[1], b[0], t[0], t[1]);  // back (-z)
  quad(b[2], b[1], t[1], t[2]);  // right (+x)
  quad(b[0], b[3], t[3], t[0]);  // left (-x)
  Append(local, m);
}

// Both counts must be at least 1, as they are divisors. The last column repeats the first position
// so that u can end at 1; the defaults give 9 x 13 = 117 vertices.
void MeshData::Sphere(const Mat4& m, Vec4 color, int rings, int segments) {
  MeshData local;
  for (int r = 0; r <= rings; ++r) {
    // The float factor comes first, so the division is not an integer one.
    float phi = kPi * r / rings;
    for (int s = 0; s <= segments; ++s) {
      float th = 2 * kPi * s / segments;
      Vec3 n(std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th));
      local.vertices.push_back({n * 0.5f, n, color, {float(s) / segments, float(r) / rings}});
    }
  }
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      // `b` lies one row below `a`: with 12 segments, r = 1 and s = 2 give 15 and 28.
      std::uint32_t a = r * (segments + 1) + s, b = a + segments + 1;
      local.indices.insert(local.indices.end(), {a, a + 1, b, a + 1, b + 1, b});
    }
  Append(local, m);
}

void MeshData::Cylinder(const Mat4& m, Vec4 color, int segments) {
  MeshData local;
  for (int s = 0; s < segments; ++s) {
    float a0 = 2 * kPi * s / segments, a1 = 2 * kPi * (s + 1) / segments;
    Vec3 p0(std::cos(a0) * 0.5f, 0, std::sin(a0) * 0.5f),
        p1(std::cos(a1) * 0.5f, 0, std::sin(a1) * 0.5f);
    // One normal at the middle angle makes each side panel flat: with 12 segments the first one
    // points to 15 degrees.
    Vec3 n = engine::SafeNormalize(Vec3(std::cos((a0 + a1) / 2), 0, std::sin((a0 + a1) / 2)));
    Vec3 up(0, 0.5f, 0);
    local.AddQuad(p1 - up, p0 - up, p0 + up, p1 + up, n, color);
    local.AddTriangle(up, p1 + up, p0 + up, color);
    local.AddTriangle(-up, p0 - up, p1 - up, color);
  }
  Append(local, m);
}

void MeshData::Capsule(const Mat4& m, Vec4 color, float radius, int segments) {
  // A capsule inside the unit box: radius `radius` of the box width... built from a cylinder
  // between two hemispheres, each a sphere half.
  MeshData local;
  // `radius` sets the height of the round ends and must not be zero, because the width is divided
  // by it below.
  float r = radius, half = 0.5f - r;
  int rings = 8;
  // The equator row is made twice, at +half and -half: rings 4 and 5 both get k = 4. The band
  // between them forms the straight wall.
  for (int ring = 0; ring <= rings + 1; ++ring) {
    // Rings 0..rings/2 top hemisphere, then bottom hemisphere.
    int k = ring <= rings / 2 ? ring : ring - 1;
    float phi = kPi * k / rings;
    float yc = ring <= rings / 2 ? half : -half;
    for (int s = 0; s <= segments; ++s) {
      float th = 2 * kPi * s / segments;
      Vec3 n(std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th));
      Vec3 p = n * r + Vec3(0, yc, 0);
      // Widens x and z to 0.5 whatever the radius: 0.25 is doubled, while y still ends at 0.25 +
      // 0.25 = 0.5.
      p.x *= 0.5f / r;
      p.z *= 0.5f / r;
      local.vertices.push_back({p, n, color, {0, 0}});
    }
  }
  for (int ring = 0; ring <= rings; ++ring)
    for (int s = 0; s < segments; ++s) {
      std::uint32_t a = ring * (segments + 1) + s, b = a + segments + 1;
      local.indices.insert(local.indices.end(), {a, a + 1, b, a + 1, b + 1, b});
    }
  Append(local, m);
}

void MeshData::Ring(const Mat4& m, float inner, float outer, float height, Vec4 color,
                    int segments) {
  MeshData local;
  float h = height * 0.5f;
  for (int s = 0; s < segments; ++s) {
    float a0 = 2 * kPi * s / segments, a1 = 2 * kPi * (s + 1) / segments;
    Vec3 d0(std::cos(a0), 0, std::sin(a0)), d1(std::cos(a1), 0, std::sin(a1));
    Vec3 up(0, h, 0);
    local.AddQuad(d0 * inner + up, d1 * inner + up, d1 * outer + up, d0 * outer + up, {0, 1, 0},
                  color);
    local.AddQuad(d1 * outer - up, d0 * outer - up, d0 * outer + up, d1 * outer + up,
                  engine::SafeNormalize(d0 + d1), color);
    local.AddQuad(d0 * inner - up, d1 * inner - up, d1 * inner + up, d0 * inner + up,
                  -engine::SafeNormalize(d0 + d1), color);
  }
  // Winding of the top may face down depending on the angle direction; fix by the normal sign.
  for (std::size_t i = 0; i + 2 < local.indices.size(); i += 3) {
    Vertex& a = local.vertices[local.indices[i]];
    Vertex& b = local.vertices[local.indices[i + 1]];
    Vertex& c = local.vertices[local.indices[i + 2]];
    Vec3 face = glm::cross(b.position - a.position, c.position - a.position);
    // Swapping indices leaves the stored normals alone.
    if (glm::dot(face, a.normal) < 0) std::swap(local.indices[i + 1], local.indices[i + 2]);
  }
  Append(local, m);
}

void MeshData::Prism(const Mat4& m, const std::vector<Vec2>& outline, float height, Vec4 color) {
  MeshData local;
  Vec3 up(0, height, 0);
  std::size_t n = outline.size();
  // The mean of the corners is the hub of both cap fans, so it must see each outline edge from
  // inside. An empty outline skips the loops and adds nothing.
  Vec2 c(0);
  for (Vec2 p : outline) c += p / float(n);
  for (std::size_t i = 0; i < n; ++i) {
    Vec2 a = outline[i], b = outline[(i + 1) % n];
    Vec3 pa(a.x, 0, a.y), pb(b.x, 0, b.y), pc(c.x, 0, c.y);
    local.AddTriangle(pc + up, pb + up, pa + up, color);
    local.AddTriangle(pc, pa, pb, color);
    Vec3 side = engine::SafeNormalize(glm::cross(pb - pa, up));
    local.AddQuad(pa, pb, pb + up, pa + up, side, color);
  }
  for (std::size_t i = 0; i + 2 < local.indices.size(); i += 3) {
    Vertex& a = local.vertices[local.indices[i]];
    Vertex& b = local.vertices[local.indices[i + 1]];
    Vertex& cc = local.vertices[local.indices[i + 2]];
    Vec3 face = glm::cross(b.position - a.position, cc.position - a.position);
    // Points from the middle of the solid to the middle of the triangle, which serves as the
    // outward direction for walls.
    Vec3 centre = (a.position + b.position + cc.position) / 3.f - Vec3(c.x, height / 2, c.y);
    Vec3 want = std::fabs(a.normal.y) > 0.5f ? a.normal : centre;
    if (glm::dot(face, want) < 0) std::swap(local.indices[i + 1], local.indices[i + 2]);
    // Recomputed after the possible swap, so the stored normal matches the final winding. The two
    // triangles of a wall share vertices but lie in one plane, so they agree.
    Vec3 fixed = engine::SafeNormalize(
        glm::cross(local.vertices[local.indices[i + 1]].position - a.position,
                   local.vertices[local.indices[i + 2]].position - a.position));
    a.normal = b.normal = cc.normal = fixed;
  }
  Append(local, m);
}

}  // namespace render
