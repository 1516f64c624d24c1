#pragma once
// Pictures drawn in code: the road's lane picture, the flags, the target marker and a soft dot,
// packed into one sprite atlas.
#include <cstdint>
#include <vector>

#include "render/mesh.h"

namespace render {

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  Image() = default;
  Image(int w, int h) : width(w), height(h), rgba(std::size_t(w) * h * 4, 0) {}
  Vec4 At(int x, int y) const;
  void Set(int x, int y, Vec4 c);
  // Paints c over the pixel with coverage a (0..1).
  void Blend(int x, int y, Vec4 c, float a);
};

// The road's lane picture: across the road from its left edge (x = 0) to its right edge, along
// it one dash period. Asphalt pixels have alpha 1 (tinted by the road material's colour at draw
// time), paint pixels alpha 0 (drawn as they are): edge strips `edgeWidth` wide and dashed lines
// between the `laneCount` equal lanes, exactly where the traffic's lane layout puts them.
Image RoadPicture(int laneCount, float roadWidth, float edgeWidth, int pixelsAcross = 512,
                  int pixelsAlong = 64);
inline constexpr float kRoadPictureLength = 10.f;  // world units along the road per picture

struct UvRect {
  Vec2 min{0}, max{0};
};

struct SpriteAtlas {
  Image image;
  UvRect white, marker, dot;
  std::vector<UvRect> flags;  // by FlagIndex
};
inline constexpr int kFlagCount = 14;
SpriteAtlas BuildSpriteAtlas();

}  // namespace render
