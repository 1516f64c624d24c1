#include "game/race/leaderboard.h"

#include <algorithm>

#include "engine/game_object.h"
#include "game/bots/ai.h"
#include "game/bots/bot_manager.h"
#include "game/race/game_manager.h"
#include "game/riders/player_controller.h"

namespace game {

void Leaderboard::Start() {
  GameManager& gm = GameManager::Instance();
  players.clear();
  // Only riders are ranked: empty entries of the bot array (a short road) are skipped.
  if (gm.botManager)
    for (auto& bot : gm.botManager->bots)
      if (bot) players.emplace_back(bot.get());
  if (gm.player) players.emplace_back(gm.player.get());
  finishedPlayers.reserve(players.size());
  player = gm.player;
  text = engine::Ref<engine::UIText>(gameObject().GetComponent<engine::UIText>());
  StartRoutine(DisplayLeaderboard());
}

engine::Routine Leaderboard::DisplayLeaderboard() {
  co_await engine::NextFrame{};
  for (;;) {
    UpdateData();
    co_await engine::Seconds{0.2f};
  }
}

void Leaderboard::UpdateData() {
  players.erase(std::remove_if(players.begin(), players.end(), [](auto& r) { return !r; }),
                players.end());
  // Stable, so ties come out the same on every platform; by insertion, in place (the standings
  // barely change between updates, and a stable sort would ask the heap for a buffer).
  auto ahead = [](const auto& x, const auto& y) { return y->position < x->position; };
  for (auto it = players.begin(); it != players.end(); ++it)
    std::rotate(std::upper_bound(players.begin(), it, *it, ahead), it, it + 1);
  int finished = static_cast<int>(finishedPlayers.size());
  for (std::size_t i = 0; i < players.size(); ++i)
    players[i]->place = static_cast<int>(i) + 1 + finished;
  if (text && player) text->text = FormatText(player->place);
}

std::string Leaderboard::FormatText(int place) {
  std::string s = std::to_string(place);
  switch (place % 20) {
    case 1:
      return s + "ST";
    case 2:
      return s + "ND";
    case 3:
      return s + "RD";
    default:
      return s + "TH";
  }
}

void Leaderboard::PlayerFinished(PlayerBase& rider) {
  UpdateData();
  players.erase(
      std::remove_if(players.begin(), players.end(), [&](auto& r) { return r.get() == &rider; }),
      players.end());
  finishedPlayers.emplace_back(&rider);
}

}  // namespace game
