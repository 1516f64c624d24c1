#pragma once
// `towline shot --report`: what a picture shows where a player reads it (texts, buttons, name
// tags, markers, progress marks, tow lines), for tests and designers. Colours behind texts are
// measured from the picture drawn with its texts left out.
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {
class Scene;
}
namespace render {
struct DrawList;
}

namespace app {

// Whether the camera the picture was drawn from is above the road beneath or beside it.
bool CameraAboveRoad(const engine::Scene& scene, const render::DrawList& drawn);

// `textless` is the same frame drawn without its texts, RGBA, the top row first.
nlohmann::json ShotReport(const render::DrawList& list, const std::vector<std::uint8_t>& textless,
                          bool cameraAboveRoad, const char* screen);

}  // namespace app
