/*
 * Measures and places single lines of text from a baked glyph table. Collecting quads and bounding
 * them both run through EachGlyph, so a measured box matches the quads laid out. EachGlyph centres
 * the line by TextWidth, so both must scale advances alike.
 */
#include "render/font.h"

namespace render {

namespace {

struct BakedGlyph {
  int x, y, w, h, xoff, yoff;
  float advance;
};

#include "font_atlas.inc"

const BakedGlyph& GlyphOf(char c) {
  int i = static_cast<unsigned char>(c);
  // The fallback needs '?' itself to lie within the table's range.
  if (i < kFirstChar || i > kLastChar) i = '?';
  return kGlyphs[i - kFirstChar];
}

}  // namespace

const FontAtlas& Font() {
  static const FontAtlas atlas{kAtlasWidth, kAtlasHeight, kAtlas, kDistanceRange, kBasePixels};
  return atlas;
}

float TextWidth(std::string_view text, float pixelSize) {
  float w = 0;
  for (char c : text) w += GlyphOf(c).advance;
  return w * pixelSize / kBasePixels;
}

std::vector<GlyphQuad> LayoutText(std::string_view text, float pixelSize, Vec2 centre) {
  std::vector<GlyphQuad> quads;
  LayoutText(text, pixelSize, centre, quads);
  return quads;
}

namespace {
// Each drawn glyph's quad of a line of text, in order.
template <class Visit>
void EachGlyph(std::string_view text, float pixelSize, Vec2 centre, Visit visit) {
  float k = pixelSize / kBasePixels;
  float x = centre.x - TextWidth(text, pixelSize) * 0.5f;
  // Capitals are about 0.73 of the em: centre them on the line.
  float baseline = centre.y - 0.36f * pixelSize;
  for (char c : text) {
    const BakedGlyph& g = GlyphOf(c);
    // A glyph without area, such as a blank, yields no quad but still moves x on below.
    if (g.w > 0 && g.h > 0) {
      // Atlas rows run down; screen pixels run up.
      Vec2 min(x + g.xoff * k, baseline - (g.yoff + g.h) * k);
      Vec2 max(min.x + g.w * k, baseline - g.yoff * k);
      // The v coordinates are swapped: min is the quad's bottom on screen, so it takes the glyph's
      // last atlas row, y + h.
      visit(GlyphQuad{min,
                      max,
                      {float(g.x) / kAtlasWidth, float(g.y + g.h) / kAtlasHeight},
                      {float(g.x + g.w) / kAtlasWidth, float(g.y) / kAtlasHeight}});
    }
    x += g.advance * k;
  }
}
}  // namespace

void LayoutText(std::string_view text, float pixelSize, Vec2 centre,
                std::vector<GlyphQuad>& quads) {
  quads.clear();
  EachGlyph(text, pixelSize, centre, [&](const GlyphQuad& q) { quads.push_back(q); });
}

bool GlyphBounds(std::string_view text, float pixelSize, Vec2 centre, Vec2& lo, Vec2& hi) {
  // Starts inverted so the first quad sets both corners; with none drawn, lo and hi keep these
  // values and the result is false.
  lo = Vec2(1e30f);
  hi = Vec2(-1e30f);
  EachGlyph(text, pixelSize, centre, [&](const GlyphQuad& q) {
    lo = glm::min(lo, q.min);
    hi = glm::max(hi, q.max);
  });
  return hi.x >= lo.x;
}

}  // namespace render
