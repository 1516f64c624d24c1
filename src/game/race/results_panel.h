#pragma once
// What the game-over panel tells beside its headline: where the player finished among the
// riders (the top three and the player, with name and flag), the race time and the gap to the
// winner, or to the second rider after a win. It only reads the race and writes its texts.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/ui.h"
#include "game/race/leaderboard.h"

namespace game {

class PlayerBase;

class ResultsPanel : public engine::Component {
 public:
  // One row each: the place, the flag and the name; the last row is the player's when the
  // player is not among the first ones.
  std::vector<engine::Ref<engine::UIText>> places;
  std::vector<engine::Ref<engine::UIImage>> flags;
  std::vector<engine::Ref<engine::UIText>> names;
  engine::Ref<engine::UIText> time;
  engine::Ref<engine::UIText> gap;
  engine::Vec4 playerColor{0.35f, 0.8f, 1, 1};
  engine::Vec4 riderColor{1, 1, 1, 1};

  void OnCreate() override;
  void Update() override;

  // "0:42.35"
  static std::string FormatTime(double seconds);

 private:
  struct Finish {
    const PlayerBase* rider = nullptr;
    double at = 0;
  };
  double startedAt_ = -1;
  engine::Ref<Leaderboard> board_;
  std::vector<Finish> finishes_;
  void Fill(bool win);
  double FinishTime(const PlayerBase& rider) const;
};

}  // namespace game
