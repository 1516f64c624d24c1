#include "game/bots/bot_looks.h"

#include "engine/game_object.h"
#include "engine/random.h"
#include "game/race/game_manager.h"

namespace game {

void RandomCharacterGenerator::Start() {
  for (BodyPartGroup& group : bodyParts) {
    float v = random().Value();
    // An empty group shows nothing (and draws no index).
    if (v > group.noneChance && !group.parts.empty()) {
      auto& part = group.parts[static_cast<std::size_t>(
          random().Range(0, static_cast<int>(group.parts.size())))];
      if (part) part->SetActive(true);
    }
  }
}

void BotNameDisplay::OnCreate() {
  GameManager& gm = GameManager::Instance();
  engine::TextureRef picture = gm.GetRandomFlag();
  if (flag) flag->sprite = picture;
  std::string name = gm.GetRandomName();
  if (playerName) playerName->text = name;
  if (gm.cam) cameraTransform = engine::Ref<engine::GameObject>(&gm.cam->gameObject());
}

void BotNameDisplay::Update() {
  if (!cameraTransform) return;
  engine::Vec3 v = cameraTransform->transform().position() - transform().position();
  transform().SetRotation(engine::LookRotation(engine::Vec3(-v.x, 0, -v.z), engine::kUp));
}

}  // namespace game
