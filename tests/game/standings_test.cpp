// Places, ordinals and finishers.
#include <gtest/gtest.h>

#include "game/bots/ai.h"
#include "game_fixture.h"

namespace {

// The cases pin the suffix to the place modulo 20, not modulo 10 or 100: 31 leaves 11 and reads
// 31TH, while 41 and 101 both leave 1 and read ST.
TEST(StandingsTest, OrdinalsUseTheRemainderByTwenty) {
  struct Case {
    int place;
    const char* text;
  } cases[] = {{1, "1ST"},   {2, "2ND"},   {3, "3RD"},   {4, "4TH"},   {10, "10TH"},
               {11, "11TH"}, {12, "12TH"}, {13, "13TH"}, {16, "16TH"}, {21, "21ST"},
               {22, "22ND"}, {23, "23RD"}, {31, "31TH"}, {41, "41ST"}, {101, "101ST"}};
  for (const Case& c : cases) EXPECT_EQ(game::Leaderboard::FormatText(c.place), c.text);
}

struct StandingsFixture : ::testing::Test {
  game_testing::GameWorld w{
      [](game::GameManager& gm) { gm.levels = {game_testing::MakeLevel("level", {})}; }};
  std::vector<game::AI*> bots;

  // Fills the first n slots and leaves emptyAfter unset references behind them, so (3, 2) gives
  // five slots with two empty. Call it once, before Start(): a second call would replace the
  // manager's array but append to bots, whose raw pointers belong to the scene.
  void AddBots(int n, int emptyAfter) {
    auto& bm = *w.gm().levelRoot()->GetComponent<game::BotManager>();
    bm.minMaxBotDistance = {0, 0};  // keep the manager from placing its own
    bm.bots.assign(static_cast<std::size_t>(n + emptyAfter), {});
    for (int i = 0; i < n; ++i) {
      auto& ai = w.rt.scene().CreateObject("bot" + std::to_string(i)).AddComponent<game::AI>();
      ai.gameObject().SetActive(false);  // ranked, but not driving
      bm.bots[static_cast<std::size_t>(i)] = engine::Ref<game::AI>(&ai);
      bots.push_back(&ai);
    }
    w.gm().botManager = engine::Ref<game::BotManager>(&bm);
  }
  game::Leaderboard& board() { return game::Leaderboard::Instance(); }
  std::string Shown() { return w.rt.scene().Find("Place")->GetComponent<engine::UIText>()->text; }
  void Start() {
    // The standings wake with the play panel; the bot field must exist by then.
    w.ui().playPanel->SetActive(true);
    w.ui().menuPanel->SetActive(false);
    w.rt.Step(2);
  }
};

// By progress the order is 0.7, 0.5, 0.4, 0.2, which puts the player third. The four ranked riders
// are three bots and the player; the two empty slots add none.
TEST_F(StandingsFixture, RanksRidersByProgressSkippingEmptyEntries) {
  AddBots(3, 2);
  bots[0]->position = 0.5;
  bots[1]->position = 0.2;
  bots[2]->position = 0.7;
  w.gm().player->position = 0.4;
  Start();
  EXPECT_EQ(board().players.size(), 4u);
  EXPECT_EQ(bots[2]->place, 1);
  EXPECT_EQ(bots[0]->place, 2);
  EXPECT_EQ(w.gm().player->place, 3);
  EXPECT_EQ(bots[1]->place, 4);
  EXPECT_EQ(Shown(), "3RD");

  // Refreshes every 0.2 s.
  w.gm().player->position = 0.9;
  // Thirteen frames at 60 per second last about 0.217 s, just over one refresh interval.
  w.rt.Step(13);
  EXPECT_EQ(Shown(), "1ST");
}

TEST_F(StandingsFixture, TiesGetDistinctConsecutivePlaces) {
  AddBots(2, 0);
  bots[0]->position = 0.3;
  bots[1]->position = 0.3;
  w.gm().player->position = 0.1;
  Start();
  // A set leaves open which tied bot comes first, yet a shared place would shrink it to one
  // element and fail.
  std::set<int> places = {bots[0]->place, bots[1]->place};
  EXPECT_EQ(places, (std::set<int>{1, 2}));
  EXPECT_EQ(w.gm().player->place, 3);
}

TEST_F(StandingsFixture, FinishersKeepTheirPlacesAndLeadTheRest) {
  AddBots(3, 0);
  Start();
  bots[1]->position = 1.0;
  // Both finishers stand at 1.0, so the order of these calls decides their places, not progress or
  // array index.
  board().PlayerFinished(*bots[1]);
  bots[0]->position = 1.0;
  board().PlayerFinished(*bots[0]);
  EXPECT_EQ(bots[1]->place, 1);
  EXPECT_EQ(bots[0]->place, 2);
  bots[2]->position = 0.8;
  w.gm().player->position = 0.95;
  w.rt.Step(13);
  EXPECT_EQ(w.gm().player->place, 3);  // leader of those still racing
  EXPECT_EQ(bots[2]->place, 4);
  EXPECT_EQ(bots[1]->place, 1);
  EXPECT_EQ(board().finishedPlayers.size(), 2u);
}

// AddBots is deliberately not called here, so the player is the only rider to rank.
TEST_F(StandingsFixture, NoBotArrayRanksThePlayerAlone) {
  Start();
  EXPECT_EQ(board().players.size(), 1u);
  EXPECT_EQ(w.gm().player->place, 1);
  EXPECT_EQ(Shown(), "1ST");
}

}  // namespace
