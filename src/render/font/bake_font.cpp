// Bakes the printable ASCII glyphs of a TrueType font into a signed-distance atlas and writes it
// as C++ source, so the game carries a small atlas instead of the font file. Run at configure
// time with the host's compiler (also for the browser build).
//   bake_font FONT.ttf OUT.inc
#include <cstdio>
#include <cstdlib>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

namespace {

constexpr int kFirst = 32, kLast = 126;
constexpr float kBasePixels = 36;  // glyph size the distances are measured at
constexpr int kPadding = 5;        // pixels of distance field around each glyph
constexpr int kAtlasWidth = 512;

struct Glyph {
  int x, y, w, h, xoff, yoff;
  float advance;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bake_font FONT.ttf OUT.inc\n");
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "rb");
  if (!f) {
    std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> ttf;
  unsigned char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
    ttf.insert(ttf.end(), buf, buf + n);
  std::fclose(f);
  stbtt_fontinfo font;
  if (!stbtt_InitFont(&font, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
    std::fprintf(stderr, "%s: not a TrueType font\n", argv[1]);
    return 1;
  }
  float scale = stbtt_ScaleForPixelHeight(&font, kBasePixels);
  int ascent, descent, gap;
  stbtt_GetFontVMetrics(&font, &ascent, &descent, &gap);

  std::vector<Glyph> glyphs;
  std::vector<unsigned char*> bitmaps;
  int x = 0, y = 0, rowHeight = 0;
  for (int c = kFirst; c <= kLast; ++c) {
    int w = 0, h = 0, xoff = 0, yoff = 0;
    unsigned char* sdf = stbtt_GetCodepointSDF(&font, scale, c, kPadding, 128, 128.f / kPadding, &w,
                                               &h, &xoff, &yoff);
    int adv, lsb;
    stbtt_GetCodepointHMetrics(&font, c, &adv, &lsb);
    if (x + w + 1 > kAtlasWidth) {
      x = 0;
      y += rowHeight + 1;
      rowHeight = 0;
    }
    glyphs.push_back({x, y, w, h, xoff, yoff, adv * scale});
    bitmaps.push_back(sdf);
    x += w + 1;
    if (h > rowHeight) rowHeight = h;
  }
  int height = y + rowHeight;
  std::vector<unsigned char> atlas(std::size_t(kAtlasWidth) * height, 0);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const Glyph& g = glyphs[i];
    for (int r = 0; r < g.h; ++r)
      for (int col = 0; col < g.w; ++col)
        atlas[std::size_t(g.y + r) * kAtlasWidth + g.x + col] = bitmaps[i][r * g.w + col];
    stbtt_FreeSDF(bitmaps[i], nullptr);
  }

  std::FILE* out = std::fopen(argv[2], "w");
  if (!out) {
    std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
    return 1;
  }
  std::fprintf(out, "// Baked from %s by bake_font; do not edit.\n", argv[1]);
  std::fprintf(out, "constexpr int kAtlasWidth = %d, kAtlasHeight = %d;\n", kAtlasWidth, height);
  std::fprintf(out, "constexpr float kBasePixels = %g, kDistanceRange = %d;\n", kBasePixels,
               kPadding);
  std::fprintf(out, "constexpr float kAscent = %g, kDescent = %g;\n", ascent * scale,
               descent * scale);
  std::fprintf(out, "constexpr int kFirstChar = %d, kLastChar = %d;\n", kFirst, kLast);
  std::fprintf(out, "constexpr BakedGlyph kGlyphs[] = {\n");
  for (const Glyph& g : glyphs)
    std::fprintf(out, "  {%d, %d, %d, %d, %d, %d, %gf},\n", g.x, g.y, g.w, g.h, g.xoff, g.yoff,
                 g.advance);
  std::fprintf(out, "};\nconstexpr unsigned char kAtlas[] = {\n");
  for (std::size_t i = 0; i < atlas.size(); ++i)
    std::fprintf(out, "%d,%s", atlas[i], (i % 32 == 31) ? "\n" : "");
  std::fprintf(out, "};\n");
  std::fclose(out);
  return 0;
}
