#include "game/bots/bot_looks.h"

#include "engine/game_object.h"
#include "engine/observers.h"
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
  const engine::GameObject* cam = cameraTransform.get();
  if (!cam) return;
  // Only a tag on screen shows which way it faces; one that no camera can see this frame (with
  // the traffic's margin for the camera moving on before the picture) is turned once one may.
  if (!observers_) observers_ = &engine::Observers::Of(scene());
  // Asked first from where the bot stands, which needs no pose brought up to date: most tags
  // are far from every camera.
  const engine::Transform::Reach near = transform().ReachFromTop();
  if (!observers_->InAnyView(near.top, engine::Observers::kViewMargin + near.distance)) return;
  if (!observers_->InAnyView(transform().position(), engine::Observers::kViewMargin)) return;
  engine::Vec3 v = cam->transform().position() - transform().position();
  transform().SetRotation(engine::LookRotation(engine::Vec3(-v.x, 0, -v.z), engine::kUp));
}

}  // namespace game
