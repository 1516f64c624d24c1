#pragma once
// Triangle meshes made in code. A vertex carries a colour whose alpha says how much of the
// instance's material colour paints it (1: the car's paint, 0: its own colour, e.g. tyres).
#include <cstdint>
#include <vector>

#include "engine/math.h"

namespace render {

using engine::Mat4;
using engine::Vec2;
using engine::Vec3;
using engine::Vec4;

struct Vertex {
  Vec3 position;
  Vec3 normal;
  Vec4 color{1, 1, 1, 1};  // rgb tint; a = share of the material colour
  Vec2 uv{0, 0};
};

struct MeshData {
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;

  void Append(const MeshData& other, const Mat4& transform = Mat4(1));

  // Primitives, centred at the origin before `transform`; `color` as in Vertex.
  void Box(const Mat4& transform, Vec4 color);
  // Box whose top face is narrower in z than its bottom (a car cabin): `topFront`/`topBack` are
  // the top face's z ends, the bottom spans -0.5..0.5.
  void Cabin(const Mat4& transform, float topBack, float topFront, Vec4 color);
  void Sphere(const Mat4& transform, Vec4 color, int rings = 8, int segments = 12);
  // Cylinder of radius 0.5 and height 1 along y.
  void Cylinder(const Mat4& transform, Vec4 color, int segments = 12);
  // Capsule of radius 0.5 and total height 1 along y (a unit cylinder with round ends fits
  // when height >= width; squashed otherwise).
  void Capsule(const Mat4& transform, Vec4 color, float radius = 0.25f, int segments = 10);
  // Flat ring in the xz plane between the radii, `height` thick.
  void Ring(const Mat4& transform, float inner, float outer, float height, Vec4 color,
            int segments = 32);
  // A flat polygon in the xz plane (counter-clockwise seen from above), extruded `height` up.
  void Prism(const Mat4& transform, const std::vector<Vec2>& outline, float height, Vec4 color);

  void AddQuad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 normal, Vec4 color);
  void AddTriangle(Vec3 a, Vec3 b, Vec3 c, Vec4 color);
};

Mat4 Translate(Vec3 t);
Mat4 Scale(Vec3 s);
Mat4 RotateX(float degrees);
Mat4 RotateY(float degrees);
Mat4 RotateZ(float degrees);
// Translation then rotation then scale, as a transform's matrix.
Mat4 Trs(Vec3 t, const engine::Quat& r, Vec3 s);

}  // namespace render
