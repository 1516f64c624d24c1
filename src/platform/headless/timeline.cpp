/*
 * Turns the running race into one JSON entry: TimelineEntry finds the GameManager and passes the
 * player and each live bot to Rider, which asks RiderName for a name and TowedBy for what the
 * rider hangs on. A missing manager, player or bot manager only shortens the list.
 */
#include "platform/headless/timeline.h"

#include "engine/game_object.h"
#include "engine/scene.h"
#include "game/bots/ai.h"
#include "game/bots/bot_looks.h"
#include "game/bots/bot_manager.h"
#include "game/race/game_manager.h"
#include "game/riders/player_controller.h"
#include "game/traffic/car.h"

namespace headless {

using nlohmann::json;

std::string RiderName(const game::PlayerBase& rider) {
  if (rider.isPlayer()) return "YOU";
  // A bot without a name tag, or whose tag has no text object, falls back to its game object's
  // name.
  auto* tag = rider.gameObject().GetComponentInChildren<game::BotNameDisplay>(true);
  return tag && tag->playerName ? tag->playerName->text : rider.gameObject().name();
}

namespace {

json TowedBy(const game::PlayerBase& rider) {
  // The hook target counts only while the rider is attached; otherwise `towedBy` is JSON null. A
  // bot is named through RiderName so that it matches its own entry.
  if (rider.state != game::PlayerBase::State::Attached) return nullptr;
  const game::Hookable* target = rider.activeHookable.get();
  if (!target) return nullptr;
  if (const game::AI* bot = target->ai.get()) return RiderName(*bot);
  if (const game::Car* car = target->car.get()) return car->gameObject().name();
  return target->gameObject().name();
}

json Rider(const game::PlayerBase& r) {
  return {{"name", RiderName(r)}, {"kind", r.isPlayer() ? "player" : "bot"},
          {"place", r.place},     {"position", r.position},
          {"speed", r.speed},     {"towedBy", TowedBy(r)},
          {"alive", r.alive},     {"finished", r.finishCrossed}};
}

}  // namespace

json TimelineEntry(engine::Scene& scene, double seconds) {
  json riders = json::array();
  if (auto* gm = scene.FindObjectOfType<game::GameManager>()) {
    if (const game::PlayerController* player = gm->player.get()) riders.push_back(Rider(*player));
    if (gm->botManager)
      for (const auto& bot : gm->botManager->bots)
        if (const game::AI* b = bot.get()) riders.push_back(Rider(*b));
  }
  return {{"t", seconds}, {"riders", std::move(riders)}};
}

}  // namespace headless
