#pragma once
// The race standings: riders ranked by progress every 0.2 s; finishers keep their places.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/singleton.h"
#include "engine/ui.h"

namespace game {

class PlayerBase;
class PlayerController;

class Leaderboard : public engine::Component, public engine::Singleton<Leaderboard> {
 public:
  static constexpr const char* kSingletonName = "Leaderboard";

  std::vector<engine::Ref<PlayerBase>> players;
  std::vector<engine::Ref<PlayerBase>> finishedPlayers;
  engine::Ref<PlayerController> player;
  engine::Ref<engine::UIText> text;

  void Start() override;
  void PlayerFinished(PlayerBase& rider);
  static std::string FormatText(int place);
  void UpdateData();

 private:
  engine::Routine DisplayLeaderboard();
};

}  // namespace game
