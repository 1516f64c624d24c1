#include "game/bots/bot_manager.h"

#include "engine/game_object.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "game/bots/ai.h"
#include "game/race/game_manager.h"

namespace game {

void BotManager::GenerateLevel(float roadWidth) {
  // Zero distances switch the bots off; a negative step would never reach the road's end.
  if (minMaxBotDistance.x <= 0 || minMaxBotDistance.y <= 0) return;
  GameManager& gm = GameManager::Instance();
  spline::RoadSpline* road = gm.spline.get();
  float length = gm.splineWidth;
  if (!road || length <= 0) return;
  range = {minMaxBotDistance.x / length, minMaxBotDistance.y / length};
  bots.assign(static_cast<std::size_t>(botCount > 0 ? botCount : 0), {});
  botArrayMade = true;
  if (botCount < 1 || !botTemplate) return;

  float half = roadWidth * 0.5f;
  float p = 0;
  int i = 0;
  for (;;) {
    p += random().Range(range.x, range.y);
    if (p >= 1.f) break;
    engine::GameObject& copy = scene().Spawn(*botTemplate);
    spline::Sample s = road->Evaluate(static_cast<double>(p));
    float x = random().Range(-half, half);
    copy.transform().SetPosition(s.position + s.rotation * engine::Vec3(x, 0, 0));
    AI* ai = copy.GetComponent<AI>();
    bots[static_cast<std::size_t>(i)] = engine::Ref<AI>(ai);
    // No colours leaves the bot as its template has it.
    if (ai && !botColors.empty())
      ai->SetUp(botColors[static_cast<std::size_t>(i) % botColors.size()]);
    if (++i >= botCount) break;
  }
}

}  // namespace game
