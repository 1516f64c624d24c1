#pragma once
// Text: DejaVu Sans as a signed-distance atlas baked when the build is configured (see
// font/bake_font.cpp), so it stays crisp at any size and the browser download stays small.
#include <cstdint>
#include <string_view>
#include <vector>

#include "render/mesh.h"

namespace render {

struct FontAtlas {
  int width = 0, height = 0;
  const std::uint8_t* pixels = nullptr;  // one byte of distance per pixel, 128 on the edge
  float distanceRange = 0;               // pixels of distance at the base size
  float basePixels = 0;
};
const FontAtlas& Font();

struct GlyphQuad {
  Vec2 min, max;      // pixels
  Vec2 uvMin, uvMax;  // atlas
};

// Width in pixels of a line of text at `pixelSize` (the font's em height in pixels).
float TextWidth(std::string_view text, float pixelSize);
// Quads of a line of text whose box is centred at `centre`, the line's cap height centred.
// Characters the atlas lacks draw as '?'.
std::vector<GlyphQuad> LayoutText(std::string_view text, float pixelSize, Vec2 centre);
// The box around the glyphs LayoutText would lay out (false when none is drawn), without
// laying them out.
bool GlyphBounds(std::string_view text, float pixelSize, Vec2 centre, Vec2& lo, Vec2& hi);
// The same into `quads` (cleared first), which a caller keeps.
void LayoutText(std::string_view text, float pixelSize, Vec2 centre, std::vector<GlyphQuad>& quads);

}  // namespace render
