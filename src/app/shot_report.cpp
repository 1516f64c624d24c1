/*
 * Turns a drawn frame into JSON that can be checked without looking at the picture. What is shown
 * comes from the draw list, while the colour behind each text is averaged from a second picture of
 * the same frame, so both must have the same size. Whether the camera is above the road is worked
 * out separately from the scene and passed in as a flag.
 */
#include "app/shot_report.h"

#include <algorithm>
#include <cmath>

#include "engine/camera.h"
#include "engine/game_object.h"
#include "engine/scene.h"
#include "render/draw_list.h"
#include "render/screen_share.h"
#include "spline/road_spline.h"

namespace app {

namespace {

nlohmann::json Rgb(engine::Vec3 c) {
  // Clamped first, so a channel brighter than 1 gives 255 and not a larger number; 0.5 gives
  // 127.5, which rounds to 128.
  auto byte = [](float v) { return int(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
  return {byte(c.r), byte(c.g), byte(c.b)};
}

nlohmann::json Rect(engine::Vec4 r) {
  auto px = [](float v) { return std::round(v * 10.f) / 10.f; };
  return {px(r.x), px(r.y), px(r.z), px(r.w)};
}

// The mean colour of the pixels in `rect` (origin top-left) grown by a band of a quarter of its
// height on every side.
engine::Vec3 MeanAround(const std::vector<std::uint8_t>& rgba, int width, int height,
                        engine::Vec4 rect) {
  // rect.w is the height: a text 40 px tall gets a 10 px band, and anything under 8 px tall gets
  // the minimum of 2.
  float band = std::max(2.f, rect.w * 0.25f);
  // The grown rectangle is cut to the picture, so the loop below never reads outside it. One that
  // lies wholly outside leaves no pixels, and the result is black.
  int x0 = std::max(0, int(std::floor(rect.x - band))),
      y0 = std::max(0, int(std::floor(rect.y - band)));
  int x1 = std::min(width, int(std::ceil(rect.x + rect.z + band))),
      y1 = std::min(height, int(std::ceil(rect.y + rect.w + band)));
  double sum[3] = {0, 0, 0};
  long n = 0;
  // Rows follow one another at four bytes a pixel; the alpha byte is skipped.
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x, ++n)
      for (int k = 0; k < 3; ++k) sum[k] += rgba[(std::size_t(y) * width + x) * 4 + k];
  if (n == 0) return engine::Vec3(0);
  return engine::Vec3(float(sum[0] / n), float(sum[1] / n), float(sum[2] / n)) / 255.f;
}

}  // namespace

bool CameraAboveRoad(const engine::Scene& scene, const render::DrawList& drawn) {
  const spline::RoadSpline* road = scene.FindObjectOfType<spline::RoadSpline>();
  // With no camera or no road there is nothing to be below, so the answer is true.
  if (!drawn.hasCamera || !road || !road->get()) return true;
  engine::Vec3 at = drawn.camera.position;
  spline::Sample s = road->Project(at);
  // Height is measured along the road's own up direction, so banks and slopes count. A camera 0.2
  // above the surface is reported as not above it.
  return glm::dot(at - s.position, s.up()) > 0.3f;
}

nlohmann::json ShotReport(const render::DrawList& list, const std::vector<std::uint8_t>& textless,
                          bool cameraAboveRoad, const char* screen) {
  nlohmann::json items = nlohmann::json::array();
  for (const render::ShownItem& s : list.shown) {
    nlohmann::json j = {{"kind", render::KindName(s.kind)}, {"rect", Rect(s.rect)}};
    if (!s.rider.empty()) j["rider"] = s.rider;
    if (!s.text.empty()) {
      j["text"] = s.text;
      j["color"] = Rgb(s.color);
      j["backdrop"] = Rgb(MeanAround(textless, list.width, list.height, s.textRect));
      j["textRect"] = Rect(s.textRect);
      j["fontPx"] = std::round(s.fontPx * 10.f) / 10.f;
    }
    // These lengths mean something only for a tow line, so other kinds leave the keys out.
    if (s.kind == render::ShownItem::Kind::TowLine) {
      j["widthPx"] = std::round(s.widthPx * 10.f) / 10.f;
      j["nearDistance"] = std::round(s.nearDistance * 10.f) / 10.f;
      j["color"] = Rgb(s.color);
    }
    items.push_back(std::move(j));
  }
  // The traffic car drawn solid that covers the most of the picture, and how many are drawn
  // see-through because they would cover too much.
  render::Coverage car = render::LargestCarCoverage(list);
  int seeThrough = 0;
  // Only the three traffic models count, and only when their alpha is below one half.
  for (const render::DrawItem& it : list.items)
    seeThrough += (it.model == render::Model::Sedan || it.model == render::Model::Van ||
                   it.model == render::Model::Truck) &&
                  it.color.a < 0.5f;
  return {{"screen", screen},
          {"size", {list.width, list.height}},
          {"camera", {{"aboveRoad", cameraAboveRoad}}},
          {"cars",
           {{"largestShare", std::round(double(car.share) * 1000) / 1000},
            {"largestRect", Rect(car.rect)},
            {"seeThrough", seeThrough}}},
          {"items", std::move(items)}};
}

}  // namespace app
