#pragma once
// Fills the road with bots at race start: random steps along the road, random offsets across
// its full width, colours in list order.
#include <vector>

#include "engine/component.h"
#include "engine/renderer.h"
#include "engine/template.h"

namespace game {

class AI;

class BotManager : public engine::Component {
 public:
  int botCount = 15;
  engine::Vec2 minMaxBotDistance{40, 70};
  engine::TemplateRef botTemplate;
  std::vector<engine::MaterialRef> botColors;
  std::vector<engine::Ref<AI>> bots;  // botCount entries; empty after the last bot placed
  bool botArrayMade = false;
  engine::Vec2 range{0, 0};

  void Init(float roadWidth) { GenerateLevel(roadWidth); }
  void GenerateLevel(float roadWidth);
};

}  // namespace game
