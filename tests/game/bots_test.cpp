// The bot field, bot driving, car search, kicks, looks and name tags.
#include <gtest/gtest.h>

#include "game/bots/ai.h"
#include "game/bots/bot_looks.h"
#include "game/race/leaderboard.h"
#include "game/race/name_list.h"
#include "game/traffic/car.h"
#include "physics/rigidbody.h"
#include "rider_fixture.h"
#include "spline/follower.h"

namespace {

using engine::Vec3;
using game::PlayerBase;
using game_testing::LevelSetup;
using game_testing::RiderWorld;
using game_testing::RoadLevel;

// The layer number shared by the bot's hookableMask and the hook points PlaceCar makes. The two
// must agree, or the bot's search would find no car.
constexpr int kCarHook = 11;

// A bot as the shipped template has it, built in code: controller, AI, body, board, hook, its
// own hook point.
engine::TemplateRef BotTemplate() {
  auto t = std::make_shared<engine::Template>();
  t->name = "bot";
  // The builder captures nothing and makes its references from the objects of the current spawn,
  // so one template can serve a whole field without bots sharing parts.
  t->build = [](engine::GameObject& root) {
    engine::Scene& s = root.scene();
    root.tag = "Bot";
    auto& cc = root.AddComponent<physics::CharacterController>();
    // Half the height equals the centre's y (1.9 / 2 = 0.95), which puts the capsule's lower end
    // at the root's own height.
    cc.center = {0, 0.95f, 0};
    cc.radius = 0.45f;
    cc.height = 1.9f;
    auto& ai = root.AddComponent<game::AI>();
    auto& body = s.CreateObject("Body", &root.transform());
    auto& bodyAnim = body.AddComponent<engine::Animator>();
    auto& bodyRend = body.AddComponent<engine::Renderer>();
    bodyRend.SetSharedMaterial(game_testing::Named("grey"));
    // The body and board colliders start switched off, while the character controller stands for
    // the riding bot. The test of a kick after the race relies on this when it finds the board's
    // collider enabled.
    body.AddComponent<physics::CapsuleCollider>().SetEnabled(false);
    auto& board = s.CreateObject("Board", &root.transform());
    auto& boardAnim = board.AddComponent<engine::Animator>();
    board.AddComponent<physics::BoxCollider>().SetEnabled(false);
    auto& hookObj = s.CreateObject("Hook", &root.transform());
    hookObj.AddComponent<engine::TubeRenderer>();
    auto& end = s.CreateObject("End", &hookObj.transform());
    auto& hook = hookObj.AddComponent<game::Hook>();
    hook.hookEnd = engine::Ref<engine::GameObject>(&end);
    ai.character = engine::Ref<engine::Animator>(&bodyAnim);
    ai.board = engine::Ref<engine::Animator>(&boardAnim);
    ai.hook = engine::Ref<game::Hook>(&hook);
    ai.splineAim = engine::Ref<engine::GameObject>(&root);
    ai.groundMask = 1u << game_testing::kGround;
    ai.hookableMask = 1u << kCarHook;
    ai.bodyRend = engine::Ref<engine::Renderer>(&bodyRend);
    // The same renderer serves for the field's colour and for the selection look, so the tests can
    // read both from bodyRend.
    ai.materialSwapRenderers = {engine::Ref<engine::Renderer>(&bodyRend)};
    ai.materialSelect = game_testing::Named("selected");
  };
  return t;
}

std::vector<engine::MaterialRef> Colours(int n) {
  std::vector<engine::MaterialRef> out;
  for (int i = 0; i < n; ++i) out.push_back(game_testing::Named("c" + std::to_string(i)));
  return out;
}

// The road runs straight along +z from the origin, so in these tests z is the distance along the
// road and x the sideways offset. The two parts of distance are the smallest and largest gap
// between bots; equal parts fix the gap. A colour count of 0 gives an empty list.
LevelSetup BotLevel(float length, int count, engine::Vec2 distance, int colours = 3) {
  LevelSetup setup = RoadLevel({{0, 0, 0}, {0, 0, length}});
  setup.botCount = count;
  setup.botDistance = distance;
  setup.botTemplate = BotTemplate();
  setup.botColors = Colours(colours);
  return setup;
}

// The array can be longer than the number of bots that fit, with empty references at its end, so
// its size does not tell how many were placed.
int Placed(const game::BotManager& bm) {
  int n = 0;
  for (auto& b : bm.bots) n += b ? 1 : 0;
  return n;
}

TEST(BotFieldTest, CountsAndBounds) {
  {
    // A count of zero still counts as a finished array, just an empty one. A smallest gap of 0 is
    // refused instead: the array is not made and the range stays zero.
    RiderWorld w(BotLevel(500, 0, {40, 70}));
    w.Start();
    EXPECT_TRUE(w.gm().botManager->botArrayMade);
    EXPECT_TRUE(w.gm().botManager->bots.empty());
  }
  {
    RiderWorld w(BotLevel(500, 15, {0, 70}));
    w.Start();
    EXPECT_FALSE(w.gm().botManager->botArrayMade);
    EXPECT_EQ(w.gm().botManager->range, engine::Vec2(0, 0));
  }
  {
    // Too short for all fifteen: the first entries hold the bots in road order.
    RiderWorld w(BotLevel(200, 15, {40, 70}));
    w.Start();
    auto& bots = w.gm().botManager->bots;
    ASSERT_EQ(bots.size(), 15u);
    int placed = Placed(*w.gm().botManager);
    // Two gaps of at most 70 always fit in 200 (140), while a third could need 210. Four gaps of
    // 40 take 160, and a fifth would need each gap at its very minimum to end at 200.
    EXPECT_GE(placed, 2);
    EXPECT_LE(placed, 4);
    for (int i = 0; i < 15; ++i)
      EXPECT_EQ(static_cast<bool>(bots[static_cast<std::size_t>(i)]), i < placed);
    for (int i = 1; i < placed; ++i)
      EXPECT_GT(bots[static_cast<std::size_t>(i)]->transform().position().z,
                bots[static_cast<std::size_t>(i - 1)]->transform().position().z);
  }
}

// Seven gaps of 70 take 490 and twelve gaps of 40 take 480, so both limits fit on 500 units. The
// set gathers the counts of twelve seeds; more than one distinct count shows that the spacing
// follows the seed and is not fixed.
TEST(BotFieldTest, AFiveHundredUnitRoadHoldsSevenToTwelveBots) {
  std::set<int> counts;
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    RiderWorld w(BotLevel(500, 15, {40, 70}), seed);
    w.Start();
    int n = Placed(*w.gm().botManager);
    EXPECT_GE(n, 7);
    EXPECT_LE(n, 12);
    counts.insert(n);
  }
  EXPECT_GT(counts.size(), 1u);
}

TEST(BotFieldTest, ColoursInListOrderAndOffsetsAcrossTheWholeWidth) {
  // Thirty gaps of 70 need 2100 of the 3000 units, so all entries are filled and the loop may
  // dereference them unchecked. The colours repeat after three, the default of BotLevel, so bot 4
  // wears the colour at index 1.
  RiderWorld w(BotLevel(3000, 30, {40, 70}));
  w.Start();
  auto& bm = *w.gm().botManager;
  float lo = 1e9f, hi = -1e9f;
  for (std::size_t i = 0; i < bm.bots.size(); ++i) {
    game::AI& bot = *bm.bots[i];
    EXPECT_EQ(bot.bodyRend->sharedMaterial(), bm.botColors[i % 3]);
    float x = bot.transform().position().x;
    EXPECT_LE(std::fabs(x), 10.f);
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  }
  // Staying within 10 would also hold if the bots all rode in the middle, so the extremes must
  // pass 6 on both sides as well.
  EXPECT_LT(lo, -6);
  EXPECT_GT(hi, 6);
}

TEST(BotFieldTest, NoColoursLeavesBotsAsTheyAre) {
  RiderWorld w(BotLevel(500, 5, {40, 70}, 0));
  w.Start();
  auto& bm = *w.gm().botManager;
  ASSERT_EQ(Placed(bm), 5);
  // Grey is the material the template gives the body, so finding it shows that an empty colour
  // list replaces nothing.
  EXPECT_EQ(bm.bots[0]->bodyRend->sharedMaterial()->name, "grey");
}

// One bot at a fixed gap of 100 on a 2000-unit road. The raw pointer stays usable because w owns
// the scene for the whole test. The extra step in SetUp lets the bot's Start and first update run,
// so the tests meet a bot that already has a target.
struct BotDriving : ::testing::Test {
  RiderWorld w{BotLevel(2000, 1, {100, 100})};
  game::AI* bot = nullptr;
  void SetUp() override {
    w.Start();
    bot = w.gm().botManager->bots[0].get();
    w.rt.Step();  // the bot's first frame
  }
};

TEST_F(BotDriving, TargetsLieAheadAndClampAtTheRoadsEnd) {
  ASSERT_TRUE(bot->gameRunning);
  double mine = w.gm().spline->Project(bot->transform().position()).percent;
  double target = w.gm().spline->Project(bot->targetPoint).percent;
  // Project gives a fraction of the road, so the difference is multiplied by its length of 2000 to
  // get units. The half unit of slack below absorbs the error of projecting.
  float ahead = static_cast<float>((target - mine) * 2000);
  EXPECT_GE(ahead, 60 - 0.5f);
  EXPECT_LE(ahead, 100 + 0.5f);
  EXPECT_LE(std::fabs(bot->targetPoint.x), bot->roadSampleWidth + 1e-3f);
  EXPECT_NEAR(bot->forward.y, 0, 1e-6);
  // Near the end the target is the last sample of the road, at some sideways offset.
  bot->transform().SetPosition({0, 0, 1990});
  // Letting go makes the bot choose a target again from where it stands. From 1990, a target at
  // least 60 ahead would lie past 2050, so it is held at the road's end.
  bot->Deattach();
  EXPECT_NEAR(bot->targetPoint.z, 2000, 1e-2);
}

TEST_F(BotDriving, AFreeBotSettlesAroundItsMinimumSpeed) {
  bot->speed = 30;
  w.rt.Step(60 * 5);
  // The tolerance is one frame's worth of deceleration, as the speed can sit up to one such step
  // away from the minimum.
  EXPECT_NEAR(bot->speed, bot->minMaxSpeed.x, bot->decceleration / 60 + 1e-3);
}

// A car body on the road, in lane `lane` (sideways offset), with a hook point and an attach
// point `behind` its middle.
game::Hookable& PlaceCar(engine::Scene& s, float z, float lane) {
  // The root stays on the centre line and the lane offset goes on the body, so the hook point
  // inherits it. The box is 6 long, which puts the attach point, at z = -3, on its rear face. Init
  // and OnGameStart are not called, so the car stays where a test puts it.
  auto& root = s.CreateObject("car");
  root.transform().SetPosition({0, 0, z});
  auto& car = root.AddComponent<game::Car>();
  auto& body = s.CreateObject("Body", &root.transform());
  body.transform().SetLocalPosition({lane, 0, 0});
  car.carBody = engine::Ref<engine::GameObject>(&body);
  auto& hookPoint = s.CreateObject("HookPoint", &body.transform());
  hookPoint.layer = kCarHook;
  auto& box = hookPoint.AddComponent<physics::BoxCollider>();
  box.SetTrigger(true);
  box.SetSize({2, 3, 6});
  auto& attach = s.CreateObject("Attach", &hookPoint.transform());
  attach.transform().SetLocalPosition({0, 1, -3});
  auto& h = hookPoint.AddComponent<game::Hookable>();
  h.car = engine::Ref<game::Car>(&car);
  h.attachPoints = {engine::Ref<engine::GameObject>(&attach)};
  return h;
}

TEST_F(BotDriving, ATowedBotLetsGoSoonAfterComingClose) {
  Vec3 pos = bot->transform().position();
  game::Hookable& h = PlaceCar(w.rt.scene(), pos.z + 40, 3);
  // The search comes within 2 to 7 s.
  w.rt.StepUntil([&] { return bot->state == PlayerBase::State::Attached; }, 60 * 8);
  ASSERT_EQ(bot->state, PlayerBase::State::Attached);
  EXPECT_EQ(bot->activeHookable.get(), &h);
  EXPECT_LT(bot->attachedForwardAngle, 0.0f + 1e-6f);  // car right of the centre: turn left
  int closeAt = -1, releasedAt = -1;
  // Closeness is measured before the step and the release after it, under the same index, so a
  // release in the very frame the bot comes close gives a difference of 0.
  for (int i = 0; i < 60 * 10 && releasedAt < 0; ++i) {
    if (closeAt < 0 &&
        glm::distance(bot->transform().position(), h.attachPoints[0]->transform().position()) <
            bot->deattachDistance)
      closeAt = i;
    w.rt.Step();
    if (bot->state == PlayerBase::State::Detached) releasedAt = i;
  }
  ASSERT_GE(closeAt, 0);
  ASSERT_GE(releasedAt, 0);
  // Many countdowns run; the first to end is near the shortest interval.
  EXPECT_LE((releasedAt - closeAt) / 60.0, bot->carDetachInterval.x + 0.25);
}

// Each towed frame starts a countdown; those that could only end after an earlier one are
// dropped, so a long tow keeps a handful alive instead of one per frame, and still lets go.
TEST_F(BotDriving, ALongTowKeepsFewCountdownsAndStillLetsGo) {
  // Unlike the test above, the car is moved along with the bot for 300 frames, which is 5 s. One
  // live countdown per towed frame would reach 300, far beyond the limit of 20. Once the car is no
  // longer moved, the bot closes in and must let go within 3 s.
  Vec3 pos = bot->transform().position();
  game::Hookable& h = PlaceCar(w.rt.scene(), pos.z + 40, 0);
  engine::Transform& car = h.car->transform();
  w.rt.StepUntil([&] { return bot->state == PlayerBase::State::Attached; }, 60 * 8);
  ASSERT_EQ(bot->state, PlayerBase::State::Attached);
  for (int i = 0; i < 300; ++i) {  // the car keeps 40 units ahead: never close enough
    car.SetPosition({0, 0, bot->transform().position().z + 40});
    w.rt.Step();
  }
  ASSERT_EQ(bot->state, PlayerBase::State::Attached);
  EXPECT_LE(bot->liveRoutines(), 20u);
  w.rt.StepUntil([&] { return bot->state == PlayerBase::State::Detached; }, 60 * 3);
  EXPECT_EQ(bot->state, PlayerBase::State::Detached);
}

TEST_F(BotDriving, TheYawOffsetTurnsTowardTheCentreLine) {
  for (float lane : {-4.f, 0.f, 4.f}) {
    game::Hookable& h = PlaceCar(w.rt.scene(), 500, lane);
    // The tow is set up by hand, skipping the search, and OnCarHit is called directly. Twenty
    // calls check that the sign holds each time and not by luck of one draw; a car exactly on the
    // centre line falls under the same rule as one to the right.
    bot->activeHookable = engine::Ref<game::Hookable>(&h);
    bot->attachPoint = h.attachPoints[0];
    bot->state = PlayerBase::State::Attached;
    for (int i = 0; i < 20; ++i) {
      bot->OnCarHit(*h.gameObject().GetComponent<physics::Collider>());
      if (lane < 0)
        EXPECT_GE(bot->attachedForwardAngle, 0);
      else
        EXPECT_LE(bot->attachedForwardAngle, 0);
    }
  }
}

// A driving car on the road `behind` units behind the bot, in its lane.
game::Car& CarBehind(RiderWorld& w, game::AI& bot, float behind) {
  engine::Scene& s = w.rt.scene();
  auto& root = s.CreateObject("car");
  auto& follower = root.AddComponent<spline::SplineFollower>();
  auto& body = s.CreateObject("Body", &root.transform());
  body.tag = "Car";
  auto& box = body.AddComponent<physics::BoxCollider>();
  box.SetSize({2, 3, 6});
  box.SetCenter({0, 1.5f, 0});
  auto& car = root.AddComponent<game::Car>();
  car.follower = engine::Ref<spline::SplineFollower>(&follower);
  car.carBody = engine::Ref<engine::GameObject>(&body);
  float length = w.gm().splineWidth;
  // Init takes the start as a fraction of the road: a bot at z = 300 with the car 6 behind gives
  // 294 / 2000 = 0.147. The bot's x goes in as the sideways offset, which puts both in one lane.
  car.Init(w.gm().spline.get(), (bot.transform().position().z - behind) / length,
           bot.transform().position().x);
  // The game was started before this car was created, so it has to be told by hand to begin
  // driving.
  car.OnGameStart();
  return car;
}

// Thrown back by a car ahead, a free bot rolls back into the car behind it: that touch must not
// throw it back again and again while the car pushes it along.
TEST_F(BotDriving, ABotRollingBackIntoACarBehindIsNotPinnedToIt) {
  w.rt.Step(30);
  bot->forward = {0, 0, 1};
  bot->transform().SetForward({0, 0, 1});
  bot->transform().SetPosition({0, bot->transform().position().y, 300});
  CarBehind(w, *bot, 6);
  bot->speed = -20;  // what the car ahead left
  int thrownBack = 0;
  for (int i = 0; i < 120; ++i) {
    w.rt.Step();
    // Being thrown back sets the speed to -20 again, so a frame at or below that marks a fresh
    // throw. One is tolerated; being pinned to the car would add many over the two seconds.
    thrownBack += bot->speed <= -20 + 1e-3f;
  }
  EXPECT_LE(thrownBack, 1);
  EXPECT_GE(bot->speed, bot->minMaxSpeed.x - 1);  // riding forward again
  EXPECT_EQ(w.gm().stats.carHits.bots, 0);
}

TEST_F(BotDriving, GameOverFreezesATowedBotWithoutLettingGo) {
  Vec3 pos = bot->transform().position();
  PlaceCar(w.rt.scene(), pos.z + 60, 0);
  w.rt.StepUntil([&] { return bot->state == PlayerBase::State::Attached; }, 60 * 8);
  ASSERT_EQ(bot->state, PlayerBase::State::Attached);
  w.gm().GameOver(false);
  Vec3 frozen = bot->transform().position();
  w.rt.Step(60);
  EXPECT_EQ(bot->state, PlayerBase::State::Attached);
  EXPECT_NEAR(glm::distance(bot->transform().position(), frozen), 0, 1e-4);
  // With no routine left, no countdown started before the end can release the bot later.
  EXPECT_EQ(bot->liveRoutines(), 0u);
}

// Knocked out while towed: the hidden bot no longer flies its hook home, so nothing of it may
// stay on the car.
TEST(BotKickTest, AKnockedOutTowedBotLeavesNoHookOnTheCar) {
  // Kick and Die are separate ways out, and both must bring the hook home themselves, since the
  // hidden bot gets no further updates to do it.
  for (bool kicked : {true, false}) {
    SCOPED_TRACE(kicked ? "kicked" : "died");
    RiderWorld w(BotLevel(2000, 1, {100, 100}));
    w.Start();
    game::AI& b = *w.gm().botManager->bots[0];
    w.rt.Step();
    game::Hookable& h = PlaceCar(w.rt.scene(), b.transform().position().z + 60, 0);
    w.rt.StepUntil([&] { return b.state == PlayerBase::State::Attached; }, 60 * 8);
    ASSERT_EQ(b.state, PlayerBase::State::Attached);
    w.rt.Step(60);  // the line has settled on the car
    engine::Transform& end = b.hook->hookEnd->transform();
    // This has to hold first: if the hook end had never reached the car, the checks after the
    // knock-out would pass without proving anything.
    ASSERT_EQ(end.parent(), &h.attachPoints[0]->transform());
    if (kicked) {
      b.Kick({0, 0, 1}, 40, 10, 75);
    } else {
      b.Die();
    }
    w.rt.Step(60);
    EXPECT_EQ(end.parent(), &b.hook->transform());
    EXPECT_FALSE(b.hook->lineTube->enabled());
    EXPECT_TRUE(h.attachPoints[0]->transform().children().empty());
  }
}

TEST(BotKickTest, ForceFollowsThePlayersSpeedAndASecondKickDoesNothing) {
  struct Case {
    // The last two arguments of Kick, 10 and 75, bound the speed, and the force runs from 1500 to
    // 2000 between them. At 42.5 the share is (42.5 - 10) / (75 - 10) = 0.5, giving 1750; 5 and 90
    // are held at the ends. The board gets a tenth more, so 1650 at the low end.
    float speed;
    float force;
  } cases[] = {{5, 1500}, {10, 1500}, {42.5f, 1750}, {75, 2000}, {90, 2000}};
  for (const Case& c : cases) {
    RiderWorld world(BotLevel(2000, 1, {100, 100}));
    world.Start();
    game::AI& b = *world.gm().botManager->bots[0];
    world.rt.Step();
    b.Kick({0, 0, 1}, c.speed, 10, 75);
    auto* body = b.character->gameObject().GetComponent<physics::Rigidbody>();
    auto* board = b.board->gameObject().GetComponent<physics::Rigidbody>();
    ASSERT_NE(body, nullptr);
    ASSERT_NE(board, nullptr);
    // The forces are read before another frame runs, while they are still pending on the bodies
    // the kick has just added; the template itself has no Rigidbody.
    EXPECT_NEAR(glm::length(body->pendingForce), c.force, 0.5f) << c.speed;
    EXPECT_NEAR(glm::length(board->pendingForce), c.force * 1.1f, 0.5f) << c.speed;
    EXPECT_GT(body->pendingForce.y, 0);  // tilted up for a kick along +z
    EXPECT_FALSE(b.alive);
    EXPECT_FALSE(b.gameObject().activeSelf());
    EXPECT_EQ(b.character->TriggerCount("Fall"), 1);
    b.Kick({0, 0, 1}, c.speed, 10, 75);
    // The count stays at 1 because the first kick left the bot no longer alive, so a repeated
    // collision cannot make it fall twice.
    EXPECT_EQ(b.character->TriggerCount("Fall"), 1);
  }
}

// Running into the bot that tows the player kicks it off and lets go; running into another
// bot while towed kicks that one and keeps the tow.
TEST(BotKickTest, KickingTheTowingBotReleasesKickingAnotherKeepsTheTow) {
  for (bool kickTheTow : {true, false}) {
    SCOPED_TRACE(kickTheTow ? "the towing bot" : "another bot");
    RiderWorld w(BotLevel(2000, 2, {100, 100}));
    w.Start();
    w.rt.Step();
    auto& bots = w.gm().botManager->bots;
    game::AI& tow = *bots[0];
    game::AI& other = *bots[1];
    auto& point = w.rt.scene().CreateObject("Attach", &tow.transform());
    // The template has no Hookable, so the bot is given one here. Its ai reference marks the tow
    // as a bot, which hookableIsAI confirms before the kick. Setting selectedHookable directly
    // spares the player's own search.
    auto& hookable = tow.gameObject().AddComponent<game::Hookable>();
    hookable.ai = engine::Ref<game::AI>(&tow);
    hookable.attachPoints = {engine::Ref<engine::GameObject>(&point)};
    game::PlayerController& p = w.player();
    p.selectedHookable = engine::Ref<game::Hookable>(&hookable);
    p.Attach();
    ASSERT_EQ(p.state, PlayerBase::State::Attached);
    ASSERT_TRUE(p.hookableIsAI);
    game::AI& kicked = kickTheTow ? tow : other;
    p.OnBotCollide(&kicked);
    EXPECT_FALSE(kicked.alive);
    EXPECT_EQ(w.gm().stats.botKicks, 1);
    EXPECT_EQ(p.state, kickTheTow ? PlayerBase::State::Detached : PlayerBase::State::Attached);
    EXPECT_EQ(p.activeHookable.get(), kickTheTow ? nullptr : &hookable);
    EXPECT_EQ((kickTheTow ? other : tow).alive, true);
  }
}

TEST_F(BotDriving, AKickAfterTheBotsRaceLeavesTheBoardInPlace) {
  w.gm().GameOver(false);
  // Switched on by hand so that finding it off after the kick is proof that the kick cleared it.
  bot->character->applyRootMotion = true;
  bot->Kick({0, 0, 1}, 40, 10, 75);
  // Once the race is over the body still becomes a Rigidbody and falls, but the board gets none
  // and only has its collider enabled.
  EXPECT_EQ(bot->board->gameObject().GetComponent<physics::Rigidbody>(), nullptr);
  EXPECT_TRUE(bot->board->gameObject().GetComponent<physics::Collider>()->enabled());
  EXPECT_FALSE(bot->character->applyRootMotion);
  EXPECT_NE(bot->character->gameObject().GetComponent<physics::Rigidbody>(), nullptr);
}

TEST_F(BotDriving, SelectionLookComesAndGoes) {
  engine::MaterialRef own = bot->currentMaterial;
  // Guards against an empty material, with which the last comparison could hold without anything
  // being restored.
  ASSERT_TRUE(own);
  bot->OnSelect();
  EXPECT_EQ(bot->bodyRend->sharedMaterial(), bot->materialSelect);
  bot->OnDeselect();
  EXPECT_EQ(bot->bodyRend->sharedMaterial(), own);
}

// A bot that crosses the finish first keeps first place: the player, second across, loses.
TEST(BotFinishTest, ABotAcrossTheLineFirstBeatsThePlayer) {
  LevelSetup setup = BotLevel(300, 1, {50, 50});
  // The previous builder is copied before extra is replaced. The new one calls it first, so the
  // level keeps what RoadLevel adds; calling setup.extra through a reference instead would make
  // the builder call itself.
  auto inner = setup.extra;
  setup.extra = [inner](engine::GameObject& root) {
    inner(root);
    game_testing::AddTrigger(root, "Finish", 70, {40, 4, 3});
  };
  RiderWorld w(setup);
  w.Start();
  game::AI& bot = *w.gm().botManager->bots[0];
  game::PlayerController& p = w.player();
  w.rt.StepUntil([&] { return !p.gameRunning; }, 60 * 30);
  ASSERT_FALSE(p.gameRunning) << "the player reaches the finish";
  auto& board = game::Leaderboard::Instance();
  ASSERT_EQ(board.finishedPlayers.size(), 2u);
  EXPECT_EQ(board.finishedPlayers[0].get(), &bot);
  EXPECT_EQ(bot.place, 1);
  EXPECT_EQ(p.place, 2);
  EXPECT_EQ(w.ui().annotation->text, "YOU LOSE!!!");
  // Losing must not advance the saved level, so the key is either absent or still 0.
  EXPECT_EQ(w.services().preferences.GetInt("Level").value_or(0), 0);
}

TEST(BotLooksTest, BodyPartChancesAndEmptyGroups) {
  testing_support::TestRuntime rt;
  auto& model = rt.scene().CreateObject("model");
  auto part = [&](const char* n) {
    auto& g = rt.scene().CreateObject(n, &model.transform());
    // The parts start hidden, so one that is shown afterwards was switched on by the generator.
    g.SetActive(false);
    return engine::Ref<engine::GameObject>(&g);
  };
  auto always = part("always"), never = part("never"), other = part("other");
  auto& gen = model.AddComponent<game::RandomCharacterGenerator>();
  // The number is the chance that a group is left out, not that it is shown: 0 always shows a part
  // and 1 never does. The group without parts sits before the last one to check that the walk
  // carries on past it.
  gen.bodyParts = {{0.f, {always}}, {1.f, {never}}, {0.f, {}}, {0.f, {other}}};
  rt.Step();
  EXPECT_TRUE(always->activeSelf());
  EXPECT_FALSE(never->activeSelf());
  EXPECT_TRUE(other->activeSelf());  // the empty group before it did not stop the walk
}

TEST(BotLooksTest, NameTagFacesTheCameraFromBehindTheBot) {
  RiderWorld w(BotLevel(500, 0, {40, 70}));
  auto* cam = w.rt.scene().mainCamera();
  cam->transform().SetPosition({0, 5, -20});
  auto& tag = w.rt.scene().CreateObject("tag");
  tag.transform().SetPosition({0, 2, 0});
  // An arbitrary tilt and turn, so that standing upright and facing along +z at the end can only
  // come from the tag's own update.
  tag.transform().SetRotation(engine::Euler(30, 140, 10));
  auto flag = std::make_shared<engine::Texture>(engine::Texture{"flag_xx"});
  // With a single flag in the list, the pick is certain and can be compared directly, while the
  // name may be any from the list.
  w.gm().flagSprites = {flag};
  // As a spawn makes it: the tag's image and text are in place when it is created.
  w.rt.scene().BeginCreationBatch();
  auto& picture =
      w.rt.scene().CreateObject("Flag", &tag.transform()).AddComponent<engine::UIImage>();
  auto& text = w.rt.scene().CreateObject("Name", &tag.transform()).AddComponent<engine::UIText>();
  auto& name = tag.AddComponent<game::BotNameDisplay>();
  name.flag = engine::Ref<engine::UIImage>(&picture);
  name.playerName = engine::Ref<engine::UIText>(&text);
  w.rt.scene().EndCreationBatch();
  const auto& names = game::NameList();
  EXPECT_NE(std::find(names.begin(), names.end(), text.text), names.end()) << text.text;
  EXPECT_EQ(picture.sprite, flag);
  EXPECT_EQ(name.cameraTransform.get(), &cam->gameObject());
  w.rt.Step(2);
  Vec3 f = tag.transform().forward();
  // The camera is 3 units higher and 20 units behind, so a direct line would tilt the tag
  // downward. The height difference is dropped and only the level direction remains.
  EXPECT_NEAR(f.y, 0, 1e-4);
  EXPECT_GT(f.z, 0.99f);  // from the camera toward the tag
  EXPECT_NEAR(tag.transform().up().y, 1, 1e-4);
}

}  // namespace
