/*
 * Draws pictures by computing a colour for each pixel, with no image files involved. RoadPicture
 * works out where each pixel lies across the road and writes it straight into an Image.
 * BuildSpriteAtlas gives each sprite a rectangle and lets Paint call a function of u and v for it,
 * then records the matching texture coordinates. Both end in Image::Set, which clamps colours and
 * drops pixels outside the picture.
 */
#include "render/pictures.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace render {

// Unlike Set, this doesn't check its coordinates; the caller must keep them inside the picture.
Vec4 Image::At(int x, int y) const {
  const std::uint8_t* p = &rgba[(std::size_t(y) * width + x) * 4];
  return Vec4(p[0], p[1], p[2], p[3]) / 255.f;
}

void Image::Set(int x, int y, Vec4 c) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  std::uint8_t* p = &rgba[(std::size_t(y) * width + x) * 4];
  // Clamping comes before the conversion to a byte, because a value such as 1.02 would become 260,
  // which doesn't fit.
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<std::uint8_t>(std::lround(std::clamp(c[i], 0.f, 1.f) * 255.f));
}

void Image::Blend(int x, int y, Vec4 c, float a) {
  if (x < 0 || y < 0 || x >= width || y >= height || a <= 0) return;
  Vec4 old = At(x, y);
  // Coverage and the colour's own alpha multiply into one weight. White at half coverage over
  // opaque black gives grey 0.5 and leaves alpha at 1.
  a = std::min(a, 1.f) * c.a;
  Vec4 out = old * (1 - a) + Vec4(Vec3(c), 1) * a;
  out.a = old.a + a * (1 - old.a);
  Set(x, y, out);
}

namespace {

// A hash of the position, giving 0..1. The same pixel gets the same value on every run, and
// unsigned arithmetic lets the products wrap without undefined behaviour.
float Noise(int x, int y) {
  std::uint32_t h = std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float(h & 0xffff) / 65535.f;
}

}  // namespace

Image RoadPicture(int laneCount, float roadWidth, float edgeWidth, int across, int along) {
  Image img(across, along);
  const Vec4 kEdge{0.96f, 0.96f, 0.92f, 0};
  const Vec4 kLine{0.97f, 0.97f, 0.95f, 0};
  // A road of width 10 with edges of 0.5 and 3 lanes gets lanes 3 wide. Without lanes the width is
  // 0, which turns the dashed lines off below and avoids dividing by it.
  float laneWidth = laneCount > 0 ? (roadWidth - 2 * edgeWidth) / laneCount : 0;
  float lineHalf = std::min(0.09f, laneWidth * 0.1f);
  // With 64 rows, rows 0 to 28 carry the dash and the rest the gap. Because one picture holds a
  // single dash and gap, repeating it along the road continues the pattern.
  const float dashShare = 0.45f;  // of each picture length
  for (int y = 0; y < along; ++y) {
    float v = (y + 0.5f) / along;
    for (int x = 0; x < across; ++x) {
      // Offset from the road's centre line, in world units, at the pixel's centre.
      float offset = ((x + 0.5f) / across - 0.5f) * roadWidth;
      float fromLeft = offset + roadWidth / 2, fromRight = roadWidth / 2 - offset;
      Vec4 c;
      if (fromLeft < edgeWidth || fromRight < edgeWidth) {
        c = kEdge;
      } else {
        // Slight grain between 0.95 and 1.02; Set cuts off what exceeds 1.
        c = Vec4(Vec3(0.95f + 0.07f * Noise(x, y)), 1);
        if (laneWidth > 0 && v < dashShare) {
          float inLanes = fromLeft - edgeWidth;
          // Finds the nearest lane boundary. Boundaries 0 and laneCount are left out because the
          // edge strips are there, so 3 lanes of width 3 get lines at 3 and 6.
          float k = std::round(inLanes / laneWidth);
          if (k >= 1 && k <= laneCount - 1 && std::fabs(inLanes - k * laneWidth) <= lineHalf)
            c = kLine;
        }
      }
      img.Set(x, y, c);
    }
  }
  return img;
}

namespace {

using Painter = std::function<Vec4(float u, float v)>;  // u right, v down, both 0..1

// Averages nine samples per pixel, at 1/6, 1/2 and 5/6 of its width and height. Colour and alpha
// are averaged separately, so a painter's transparent areas should still carry a suitable colour.
// u and v span this rectangle, not the whole image.
void Paint(Image& img, int x0, int y0, int w, int h, const Painter& p) {
  const int kSamples = 3;  // supersampling keeps round shapes smooth
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Vec4 sum(0);
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx)
          sum += p((x + (sx + 0.5f) / kSamples) / w, (y + (sy + 0.5f) / kSamples) / h);
      img.Set(x0 + x, y0 + y, sum / float(kSamples * kSamples));
    }
}

Vec4 Rgb(int r, int g, int b) {
  return {r / 255.f, g / 255.f, b / 255.f, 1};
}

bool InCircle(float u, float v, float cu, float cv, float r, float aspect = 1.5f) {
  float du = (u - cu) * aspect, dv = v - cv;
  return du * du + dv * dv <= r * r;
}

Vec4 Stripes3(float t, Vec4 a, Vec4 b, Vec4 c) {
  return t < 1 / 3.f ? a : (t < 2 / 3.f ? b : c);
}

// Shapes in front are tested before those behind, so the order of the returns is the layering. A
// flag number without a case comes out plain red.
Vec4 FlagPixel(int flag, float u, float v) {
  const Vec4 white = Rgb(255, 255, 255), red = Rgb(206, 17, 38);
  switch (flag) {
    case 0: {  // Brazil
      if (InCircle(u, v, 0.5f, 0.5f, 0.24f)) return Rgb(0, 39, 118);
      float d = std::fabs(u - 0.5f) / 0.42f + std::fabs(v - 0.5f) / 0.4f;
      return d < 1 ? Rgb(254, 221, 0) : Rgb(0, 155, 58);
    }
    case 1:
      return Stripes3(v, Rgb(0, 0, 0), Rgb(221, 0, 0), Rgb(255, 206, 0));  // Germany
    case 2:
      return (v < 0.25f || v > 0.75f) ? Rgb(170, 21, 27) : Rgb(241, 191, 0);  // Spain
    case 3:
      return Stripes3(u, Rgb(0, 85, 164), white, Rgb(239, 65, 53));  // France
    case 4: {                                                        // Great Britain
      float x = (u - 0.5f) * 1.5f, y = v - 0.5f;
      // Distance from the two diagonals, which run through the corners: at x = 0.75, y = 0.5 it is
      // 0. The upright cross is tested first and so covers them.
      float diag = std::min(std::fabs(x - y * 1.5f), std::fabs(x + y * 1.5f));
      if (std::fabs(x) < 0.07f || std::fabs(y) < 0.1f) return Rgb(200, 16, 46);
      if (std::fabs(x) < 0.13f || std::fabs(y) < 0.17f) return white;
      if (diag < 0.05f) return Rgb(200, 16, 46);
      if (diag < 0.12f) return white;
      return Rgb(1, 33, 105);
    }
    case 5: {  // India
      if (InCircle(u, v, 0.5f, 0.5f, 0.13f) && !InCircle(u, v, 0.5f, 0.5f, 0.1f))
        return Rgb(0, 0, 128);
      if (InCircle(u, v, 0.5f, 0.5f, 0.03f)) return Rgb(0, 0, 128);
      return Stripes3(v, Rgb(255, 153, 51), white, Rgb(19, 136, 8));
    }
    case 6:
      return Stripes3(u, Rgb(0, 146, 70), white, Rgb(206, 43, 55));  // Italy
    case 7:
      return InCircle(u, v, 0.5f, 0.5f, 0.3f) ? Rgb(188, 0, 45) : white;  // Japan
    case 8: {                                                             // South Korea
      if (InCircle(u, v, 0.5f, 0.5f, 0.25f)) return v < 0.5f ? Rgb(205, 46, 58) : Rgb(0, 71, 160);
      bool bar = (std::fabs(u - 0.18f) < 0.06f || std::fabs(u - 0.82f) < 0.06f) &&
                 (std::fabs(v - 0.22f) < 0.1f || std::fabs(v - 0.78f) < 0.1f);
      return bar ? Rgb(0, 0, 0) : white;
    }
    case 9: {  // Mexico
      if (InCircle(u, v, 0.5f, 0.5f, 0.12f)) return Rgb(140, 90, 40);
      return Stripes3(u, Rgb(0, 104, 71), white, Rgb(206, 17, 38));
    }
    case 10:
      return Stripes3(u, Rgb(0, 135, 81), white, Rgb(0, 135, 81));  // Nigeria
    case 11:
      return v < 0.5f ? white : Rgb(220, 20, 60);  // Poland
    case 12: {                                     // Turkey
      // The crescent is a disc minus a smaller one shifted to the right, which leaves it open on
      // that side.
      bool moon = InCircle(u, v, 0.4f, 0.5f, 0.25f) && !InCircle(u, v, 0.45f, 0.5f, 0.2f);
      bool star = InCircle(u, v, 0.64f, 0.5f, 0.08f);
      return moon || star ? white : Rgb(227, 10, 23);
    }
    case 13: {  // United States
      // The corner field ends at 7/13, exactly on a stripe boundary. It is cut into 6 by 5 cells
      // with a dot in the middle of each.
      if (u < 0.4f && v < 7 / 13.f) {
        float gu = u / 0.4f * 6, gv = v / (7 / 13.f) * 5;
        float fu = gu - std::floor(gu) - 0.5f, fv = gv - std::floor(gv) - 0.5f;
        return fu * fu + fv * fv < 0.06f ? white : Rgb(60, 59, 110);
      }
      return int(v * 13) % 2 == 0 ? Rgb(178, 34, 52) : white;
    }
  }
  return red;
}

}  // namespace

SpriteAtlas BuildSpriteAtlas() {
  SpriteAtlas a;
  a.image = Image(512, 384);
  Image& img = a.image;
  auto rect = [&](int x, int y, int w, int h) {
    return UvRect{{float(x) / img.width, float(y) / img.height},
                  {float(x + w) / img.width, float(y + h) / img.height}};
  };
  // The target marker: a ring with four ticks pointing in and a centre dot, white to be tinted.
  Paint(img, 0, 0, 128, 128, [](float u, float v) {
    float x = u - 0.5f, y = v - 0.5f, r = std::sqrt(x * x + y * y);
    bool ring = r > 0.36f && r < 0.46f;
    bool tick = (std::fabs(x) < 0.035f && r > 0.2f && r < 0.4f) ||
                (std::fabs(y) < 0.035f && r > 0.2f && r < 0.4f);
    bool dot = r < 0.06f;
    // The same shapes, each 0.025 to 0.03 larger. They are tested after the white ones, so only
    // the surplus shows as a rim.
    bool edge = (r > 0.33f && r < 0.49f) || (std::fabs(x) < 0.06f && r > 0.17f && r < 0.43f) ||
                (std::fabs(y) < 0.06f && r > 0.17f && r < 0.43f) || r < 0.09f;
    if (ring || tick || dot) return Vec4(1, 1, 1, 1);
    if (edge) return Vec4(0.05f, 0.05f, 0.05f, 0.6f);  // dark rim
    return Vec4(1, 1, 1, 0);
  });
  // The white is kept coloured (alpha 1) to be tinted; the rim darkens.
  a.marker = rect(0, 0, 128, 128);
  Paint(img, 128, 0, 64, 64, [](float u, float v) {
    float x = u - 0.5f, y = v - 0.5f, r = std::sqrt(x * x + y * y) * 2;
    float k = std::clamp(1 - r, 0.f, 1.f);
    // Only alpha fades while the colour stays white, so the soft edge doesn't darken.
    return Vec4(1, 1, 1, k * k);
  });
  a.dot = rect(128, 0, 64, 64);
  Paint(img, 192, 0, 8, 8, [](float, float) { return Vec4(1); });
  // Uses the middle 4 by 4 of an 8 by 8 patch, so texture filtering can't pick up neighbouring
  // pixels.
  a.white = rect(194, 2, 4, 4);
  for (int f = 0; f < kFlagCount; ++f) {
    // Five flags to a row, with gaps between them: flag 7 starts at x = 202, y = 198. The image
    // has room for three rows, so more than 15 flags need a taller one.
    int x = (f % 5) * 100 + 2, y = 130 + (f / 5) * 68;
    Paint(img, x, y, 96, 64, [f](float u, float v) {
      // A thin dark border keeps white flags apart from a light sky.
      if (u < 0.025f || u > 0.975f || v < 0.035f || v > 0.965f) return Vec4(0.1f, 0.1f, 0.1f, 1);
      return FlagPixel(f, u, v);
    });
    // Leaves out the outermost pixel on each side, so filtering at the flag's edge stays within
    // its dark border.
    a.flags.push_back(rect(x + 1, y + 1, 94, 62));
  }
  return a;
}

}  // namespace render
