#include "game/race/results_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/game_object.h"
#include "engine/runtime.h"
#include "game/bots/bot_looks.h"
#include "game/race/game_manager.h"
#include "game/race/leaderboard.h"
#include "game/riders/player_controller.h"

namespace game {

namespace {

double Now(const engine::Component& c) {
  return c.scene().runtime().time().time;
}

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f s", s);
  return buf;
}

}  // namespace

std::string ResultsPanel::FormatTime(double seconds) {
  if (!(seconds >= 0)) seconds = 0;
  long hundredths = std::lround(seconds * 100);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld:%02ld.%02ld", hundredths / 6000, hundredths / 100 % 60,
                hundredths % 100);
  return buf;
}

void ResultsPanel::OnCreate() {
  GameManager& gm = GameManager::Instance();
  gm.onGameStart.AddListener(*this, [this] {
    startedAt_ = Now(*this);
    board_ = engine::Ref<Leaderboard>(scene().FindObjectOfType<Leaderboard>());
    finishes_.clear();
    finishes_.reserve(128);
  });
  gm.onGameOver.AddListener(*this, [this](bool win) { Fill(win); });
}

void ResultsPanel::Update() {
  // Finish times are noted as riders cross; the standings keep only the order.
  if (startedAt_ < 0) return;
  Leaderboard* board = board_.get();
  if (!board || board->finishedPlayers.size() <= finishes_.size()) return;
  for (std::size_t i = finishes_.size(); i < board->finishedPlayers.size(); ++i)
    finishes_.push_back({board->finishedPlayers[i].get(), Now(*this)});
}

double ResultsPanel::FinishTime(const PlayerBase& rider) const {
  for (const Finish& f : finishes_)
    if (f.rider == &rider) return f.at;
  return -1;
}

void ResultsPanel::Fill(bool win) {
  GameManager& gm = GameManager::Instance();
  const PlayerController* player = gm.player.get();
  Leaderboard* board = scene().FindObjectOfType<Leaderboard>();
  double now = Now(*this);
  // The order the riders stand in at this moment: finishers in their order, then the rest by
  // how far along the road they are.
  std::vector<const PlayerBase*> order;
  if (board) {
    for (const auto& r : board->finishedPlayers)
      if (r) order.push_back(r.get());
    std::vector<const PlayerBase*> rest;
    for (const auto& r : board->players)
      if (r && std::find(order.begin(), order.end(), r.get()) == order.end())
        rest.push_back(r.get());
    std::stable_sort(rest.begin(), rest.end(), [](const PlayerBase* a, const PlayerBase* b) {
      return a->position > b->position;
    });
    order.insert(order.end(), rest.begin(), rest.end());
  }
  // The player finishing sees its own crossing too (noted after this frame's update).
  if (player && player->finishCrossed && FinishTime(*player) < 0)
    finishes_.push_back({player, now});
  if (win && player) {  // the winner's place is first, whatever the last refresh said
    order.erase(std::remove(order.begin(), order.end(), player), order.end());
    order.insert(order.begin(), player);
  }
  std::size_t mine = std::find(order.begin(), order.end(), player) - order.begin();

  std::size_t rows = std::min({places.size(), flags.size(), names.size()});
  for (std::size_t row = 0; row < rows; ++row) {
    // The first rows are the leaders; the last is the player's when it is further back.
    std::size_t index = row;
    bool last = row + 1 == rows && rows > 1;
    if (last) index = mine;  // empty when the player is among the leaders above
    const PlayerBase* rider =
        index < order.size() && !(last && mine < rows - 1) ? order[index] : nullptr;
    engine::UIText* place = places[row].get();
    engine::UIImage* flag = flags[row].get();
    engine::UIText* name = names[row].get();
    if (place) place->gameObject().SetActive(rider != nullptr);
    if (name) name->gameObject().SetActive(rider != nullptr);
    if (flag) flag->gameObject().SetActive(false);
    if (!rider) continue;
    bool isPlayer = rider == player;
    engine::Vec4 colour = isPlayer ? playerColor : riderColor;
    if (place) {
      place->text = std::to_string(index + 1);
      place->color = colour;
    }
    if (name) {
      name->text = "YOU";
      name->color = colour;
    }
    if (!isPlayer)
      if (auto* tag = rider->gameObject().GetComponentInChildren<BotNameDisplay>(true)) {
        if (name && tag->playerName) name->text = tag->playerName->text;
        if (flag && tag->flag && tag->flag->sprite) {
          flag->sprite = tag->flag->sprite;
          flag->gameObject().SetActive(true);
        }
      }
  }

  double raceTime = startedAt_ >= 0 ? now - startedAt_ : 0;
  if (time) time->text = "TIME " + FormatTime(raceTime);
  if (!gap) return;
  // After a win the gap is to the second rider, otherwise to the winner: in seconds between
  // two finishes, in metres while one of them is still on the road.
  const PlayerBase* other =
      win ? (order.size() > 1 ? order[1] : nullptr) : (order.empty() ? nullptr : order[0]);
  if (!player || !other) {
    gap->text.clear();
    return;
  }
  if (other == player) {  // fell while leading: nobody has won yet
    double left = std::max(0.0, 1 - player->position) * gm.splineWidth;
    gap->text = "FELL IN THE LEAD " + std::to_string(std::lround(left)) + " m FROM THE FINISH";
    return;
  }
  double mineAt = FinishTime(*player), otherAt = FinishTime(*other);
  if (mineAt >= 0 && otherAt >= 0) {
    gap->text = win ? Seconds(otherAt - mineAt) + " AHEAD OF 2ND"
                    : Seconds(mineAt - otherAt) + " BEHIND 1ST";
    return;
  }
  double metres = std::fabs(player->position - other->position) * gm.splineWidth;
  gap->text = std::to_string(std::lround(metres)) + (win ? " m AHEAD OF 2ND" : " m BEHIND 1ST");
}

}  // namespace game
