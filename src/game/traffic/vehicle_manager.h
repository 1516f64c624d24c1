#pragma once
// Lays out the lanes, paints the road for its lane count and fills the road with waiting cars;
// CarSpawner gives a car template one of several bodies at random.
#include <vector>

#include "engine/component.h"
#include "engine/renderer.h"
#include "engine/template.h"

namespace game {

class VehicleManager : public engine::Component {
 public:
  int laneCount = 3;
  float roadEdgeWidth = 0.4f;
  engine::Vec2 minMaxSpawnCarDistance{40, 70};
  std::vector<engine::TemplateRef> carTemplates;
  float roadWidth = 20.f;
  engine::Vec2 range{0, 0};
  float startLanePos = 0;
  float laneWidth = 0;
  std::vector<engine::TextureRef> textures;
  engine::MaterialRef roadMaterial;
  float runOut = 80.f;  // the road's straight run-out past its end, handed to every car

  void Init();
  void GenerateLevel();
  // The road picture for the current lane count (also what an editor shows while editing).
  void ApplyRoadTexture();
  float LaneCentre(int lane) const { return startLanePos + laneWidth * static_cast<float>(lane); }
};

class CarSpawner : public engine::Component {
 public:
  std::vector<engine::TemplateRef> CarMeshes;
  int random_ = 0;  // the body chosen on the first frame
  void Start() override;
};

}  // namespace game
