/*
 * The generator's groups and the display's image and text are filled from data by the registry in
 * game_content.cpp.
 */
#pragma once
// What makes bots look different: random body parts and a floating name tag.
#include <vector>

#include "engine/component.h"
#include "engine/ui.h"
#include "game/execution_order.h"

namespace engine {
class Observers;
}

namespace game {

// Data may set noneChance from 0 to 1; a group that leaves it out gets 1, the same default as
// here.
struct BodyPartGroup {
  float noneChance = 1.f;
  std::vector<engine::Ref<engine::GameObject>> parts;
};

class RandomCharacterGenerator : public engine::Component {
 public:
  std::vector<BodyPartGroup> bodyParts;
  void Start() override;
};

class BotNameDisplay : public engine::Component {
 public:
  static constexpr int kExecutionOrder = order::kNameTags;
  engine::Ref<engine::UIImage> flag;
  engine::Ref<engine::UIText> playerName;
  engine::Ref<engine::GameObject> cameraTransform;
  void OnCreate() override;
  void Update() override;

 private:
  engine::Observers* observers_ = nullptr;
};

}  // namespace game
