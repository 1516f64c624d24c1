// Aiming, attaching, switching tows, letting go, bumps and the race end for the player.
#include <gtest/gtest.h>

#include "engine/particles.h"
#include "game/bots/ai.h"
#include "game/riders/markers.h"
#include "game/traffic/car.h"
#include "rider_fixture.h"
#include "spline/follower.h"

namespace {

using engine::HapticType;
using engine::Vec3;
using game::PlayerBase;
using game_testing::RiderWorld;
using game_testing::RoadLevel;

// A car standing on the road at (lane, z): body box tagged "Car", a hook point trigger on the
// hookable layer, one attach point behind the body.
game::Car& AddCar(engine::Scene& s, spline::RoadSpline* road, float percent, float lane,
                  float speed = 7) {
  auto& root = s.CreateObject("car");
  auto& follower = root.AddComponent<spline::SplineFollower>();
  auto& body = s.CreateObject("Body", &root.transform());
  body.tag = "Car";
  auto& box = body.AddComponent<physics::BoxCollider>();
  box.SetSize({2, 3, 6});
  box.SetCenter({0, 1.5f, 0});
  auto& rend = body.AddComponent<engine::Renderer>();
  rend.SetSharedMaterial(game_testing::Named("paint"));
  auto& hookPoint = s.CreateObject("HookPoint", &body.transform());
  hookPoint.layer = game_testing::kHookable;
  auto& trigger = hookPoint.AddComponent<physics::BoxCollider>();
  trigger.SetTrigger(true);
  trigger.SetSize({2.4f, 3.4f, 6.4f});
  trigger.SetCenter({0, 1.5f, 0});
  auto& attach = s.CreateObject("Attach", &hookPoint.transform());
  attach.transform().SetLocalPosition({0, 1.2f, -3.2f});
  auto& car = root.AddComponent<game::Car>();
  car.follower = engine::Ref<spline::SplineFollower>(&follower);
  car.carBody = engine::Ref<engine::GameObject>(&body);
  car.speed = speed;
  car.carBodyLODsRenderer = {engine::Ref<engine::Renderer>(&rend)};
  car.carSelectMaterial = game_testing::Named("selected");
  auto& h = hookPoint.AddComponent<game::Hookable>();
  h.car = engine::Ref<game::Car>(&car);
  h.attachPoints = {engine::Ref<engine::GameObject>(&attach)};
  car.Init(road, percent, lane);
  return car;
}

// Searches from the body down, since AddCar hangs the hook point below it. The result is
// dereferenced unchecked, so the car must come from AddCar.
game::Hookable& HookOf(game::Car& car) {
  return *car.carBody->GetComponentInChildren<game::Hookable>();
}

struct Targeting : ::testing::Test {
  RiderWorld w{RoadLevel({{0, 0, 0}, {0, 0, 3000}})};
  game::PlayerController& p() { return w.player(); }
  game::Car& Car(float z, float lane, float speed = 7) {
    return AddCar(w.rt.scene(), w.gm().spline.get(), z / 3000.f, lane, speed);
  }
  void Face(Vec3 point) {
    Vec3 d = point - p().transform().position();
    p().angle = std::atan2(d.x, d.z) * 57.29578f;
    p().transform().SetRotation(engine::Euler(0, p().angle, 0));
  }
  void Tap() {
    auto& in = w.rt.runtime.input();
    in.PointerDown(540, 900);
    w.rt.Step();
    in.PointerUp(540, 900);
    w.rt.Step();
  }
  int Heavy() { return w.services().haptics.Count(HapticType::HeavyImpact); }
  // The screen marker, as the play panel holds it.
  game::CarMarker& Marker() {
    auto& obj = w.rt.scene().CreateObject("Marker");
    obj.AddComponent<engine::UIImage>();
    auto& marker = obj.AddComponent<game::CarMarker>();
    w.ui().marker = engine::Ref<game::CarMarker>(&marker);
    p().marker = w.ui().marker;
    return marker;
  }
};

TEST_F(Targeting, AFreeRiderKeepsItsSelectionWhenItLooksAway) {
  game::Car& car = Car(60, 0);
  game::CarMarker& marker = Marker();
  EXPECT_TRUE(marker.hidden);
  w.Start();
  w.rt.Step();
  ASSERT_EQ(p().selectedHookable.get(), &HookOf(car));
  EXPECT_EQ(car.carBodyLODsRenderer[0]->sharedMaterial(), car.carSelectMaterial);
  EXPECT_EQ(Heavy(), 1);
  w.rt.Step(3);
  EXPECT_EQ(Heavy(), 1);  // re-hitting the same target gives no new pulse
  Face(p().transform().position() + Vec3(1, 0, 0));
  w.rt.Step();
  EXPECT_EQ(p().selectedHookable.get(), &HookOf(car));
  // The marker stays over the target (markerShift above its hook point), opaque.
  EXPECT_FALSE(marker.hidden);
  EXPECT_FLOAT_EQ(marker.img->color.w, 1);
  Vec3 over = w.rt.scene().mainCamera()->WorldToScreen(
      HookOf(car).transform().position() + marker.markerShift, 1080, 1920);
  ASSERT_TRUE(marker.img->hasScreenPosition);
  EXPECT_NEAR(glm::distance(marker.img->screenPosition, over), 0, 2.f);  // the car drove on since
  Tap();  // still attaches, however it faces
  EXPECT_EQ(p().state, PlayerBase::State::Attached);
  EXPECT_EQ(p().activeHookable.get(), &HookOf(car));
  EXPECT_FALSE(p().selectedHookable);
  EXPECT_EQ(car.carBodyLODsRenderer[0]->sharedMaterial(), car.carBodyCurrentMaterial);
  EXPECT_TRUE(marker.hidden);  // hidden by the attach
  EXPECT_FLOAT_EQ(marker.img->color.w, 0);
}

TEST_F(Targeting, ATowedRiderClearsItsSelectionAimingAtItsTowOrAtNothing) {
  game::Car& tow = Car(60, 0);
  game::Car& other = Car(90, 6.4f);
  w.Start();
  w.rt.Step();
  Tap();
  ASSERT_EQ(p().activeHookable.get(), &HookOf(tow));
  Face(other.carBody->transform().position() + Vec3(0, 1, 0));
  w.rt.Step();
  EXPECT_EQ(p().selectedHookable.get(), &HookOf(other));
  // This direction is about 79 degrees to the left, away from both the tow and the car in the
  // right lane.
  Face(p().transform().position() + Vec3(-1, 0, 0.2f));  // nothing there
  w.rt.Step();
  EXPECT_FALSE(p().selectedHookable);
  EXPECT_FALSE(game::AimHighlight::Instance().aimHighlight);  // no template in this scene
  EXPECT_EQ(other.carBodyLODsRenderer[0]->sharedMaterial(), other.carBodyCurrentMaterial);
}

// Attaching to a second car while towed must count as a switch, not as a release followed by an
// attach. The release count is read before the tap and compared after it. The second car drives at
// 20 against the first one's 7, which makes the speed taken over visible.
TEST_F(Targeting, SwitchingTowsGivesNoReleasePulseAndReleasingDoes) {
  game::Car& first = Car(60, 0);
  game::Car& second = Car(100, 6.4f, 20);
  w.Start();
  w.rt.Step();
  Tap();
  ASSERT_EQ(p().activeHookable.get(), &HookOf(first));
  w.rt.Step(50);  // let the shot settle
  Face(second.carBody->transform().position() + Vec3(0, 1, 0));
  w.rt.Step();
  ASSERT_EQ(p().selectedHookable.get(), &HookOf(second));
  int releases = w.gm().stats.releases.player;
  Tap();
  EXPECT_EQ(p().activeHookable.get(), &HookOf(second));
  EXPECT_EQ(w.gm().stats.releases.player, releases);
  EXPECT_GE(p().speed, 20);  // took the faster car's speed
  // Towed with nothing aimed: the release lets go with a heavy pulse.
  Face(p().transform().position() + Vec3(-1, 0, 0.2f));
  w.rt.Step();
  // Read after the aiming frame and just before the tap, so pulses from earlier selections do not
  // count toward the release.
  int heavy = Heavy();
  Tap();
  EXPECT_EQ(p().state, PlayerBase::State::Detached);
  EXPECT_GE(Heavy(), heavy + 1);
}

TEST_F(Targeting, AttachingNeverLowersTheSpeed) {
  game::Car& slow = Car(60, 0, 3);
  (void)slow;
  w.Start();
  w.rt.Step();
  ASSERT_TRUE(p().selectedHookable);
  // The rider is five times as fast as the car, so copying the car's speed would show at once.
  // Attach is called directly, with no frame in between, so no speed rule can alter the 15 before
  // the check.
  p().speed = 15;
  p().Attach();
  EXPECT_EQ(p().state, PlayerBase::State::Attached);
  EXPECT_FLOAT_EQ(p().speed, 15);
}

TEST_F(Targeting, ThePopupPlaysFromExactlyItsDistance) {
  game::Car& car = Car(60, 0);
  w.Start();
  w.rt.Step();
  auto& popupObj = w.rt.scene().CreateObject("Popup");
  auto& anim = popupObj.AddComponent<engine::Animator>();
  auto& popup = popupObj.AddComponent<game::Popup>();
  popup.anim = engine::Ref<engine::Animator>(&anim);
  w.ui().popup = engine::Ref<game::Popup>(&popup);
  Vec3 hookPos = p().hook->transform().position();
  Vec3 point = HookOf(car).attachPoints[0]->transform().position();
  // The threshold is set to the exact gap between hook and attach point, which tests that the
  // limit is inclusive. No frame runs between this measurement and Attach, so neither end moves.
  p().showPopupDistance = glm::distance(hookPos, point);
  p().selectedHookable = engine::Ref<game::Hookable>(&HookOf(car));
  p().Attach();
  EXPECT_EQ(anim.TriggerCount("Play"), 1);
  p().showPopupDistance += 0.01f;
  // The first Attach cleared the selection, so it must be set again. The threshold is now 0.01
  // above the gap, and the trigger count has to stay at 1.
  p().selectedHookable = engine::Ref<game::Hookable>(&HookOf(car));
  p().Attach();
  EXPECT_EQ(anim.TriggerCount("Play"), 1);
}

TEST_F(Targeting, ACarTouchWhileTowedKeepsTheTowAndBouncesBack) {
  game::Car& car = Car(40, 0);
  w.Start();
  w.rt.Step();
  Tap();
  ASSERT_EQ(p().state, PlayerBase::State::Attached);
  int hits = 0;
  // Starts above any speed reached here, so the first frame replaces it.
  float lowest = 100;
  for (int i = 0; i < 60 * 6 && hits == 0; ++i) {
    w.rt.Step();
    hits = w.gm().stats.carHits.player;
    lowest = std::min(lowest, p().speed);
  }
  ASSERT_GT(hits, 0) << "the tow pulls the rider into the car's back";
  // A touch leaves the speed at -20. The margin of 1 allows for the acceleration that may already
  // have been added by the time the frame ends.
  EXPECT_LE(lowest, -20 + 1.f);
  EXPECT_EQ(p().activeHookable.get(), &HookOf(car));  // still towed
  EXPECT_GE(w.services().haptics.Count(HapticType::HeavyImpact), 2);
}

// A touch throws the rider back unless the car touched it from behind (one it rolls back into):
// the contact's normal decides, so scraping a car's side bounces off along its whole length.
TEST_F(Targeting, ACarThrowsTheRiderBackUnlessItTouchesFromBehind) {
  struct Case {
    const char* what;
    float carAhead;  // the car's centre ahead of the rider along its facing
    Vec3 normal;     // out of the car, toward the rider
    bool thrownBack;
  } cases[] = {
      {"into its back", 4, {0, 0, -1}, true},
      {"scraping the rear half of its side", 2, {-1, 0, 0}, true},
      {"scraping the front half of its side", -2, {-1, 0, 0}, true},
      {"steering into its front corner", -2.9f, {-0.7f, 0, -0.7f}, true},
      {"rolling back into its front", -4, {0, 0, 1}, false},
      {"pushed along its front corner", -3.5f, {-0.3f, 0, 0.95f}, false},
  };
  w.Start();
  w.rt.Step();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Vec3 at = p().transform().position();
    game::Car& car = Car(at.z + c.carAhead, 2);
    auto* box = car.carBody->GetComponent<physics::BoxCollider>();
    int before = w.gm().stats.carHits.player;
    p().speed = -5;
    engine::ControllerHit hit;
    hit.collider = box;
    hit.point = at;
    hit.normal = glm::normalize(c.normal);
    p().OnControllerHit(hit);
    EXPECT_EQ(w.gm().stats.carHits.player - before, c.thrownBack ? 1 : 0);
    EXPECT_FLOAT_EQ(p().speed, c.thrownBack ? -20.f : 0.f);  // pushed: stops rolling back
    car.gameObject().SetActive(false);
  }
}

// A target that vanishes (a kicked bot is hidden) is no target: its marker goes, and a lift
// with nothing new in aim neither hooks it nor shoots the line at the empty road.
TEST_F(Targeting, ASelectionWhoseObjectVanishedIsDroppedAndNeverHooked) {
  game::Car& car = Car(60, 0);
  game::CarMarker& marker = Marker();
  w.Start();
  w.rt.Step();
  ASSERT_EQ(p().selectedHookable.get(), &HookOf(car));
  int pulses = Heavy();
  car.gameObject().SetActive(false);
  Face(p().transform().position() + Vec3(1, 0, 0));  // nothing new in aim
  w.rt.Step();
  EXPECT_FALSE(p().selectedHookable);
  EXPECT_TRUE(marker.hidden);
  Tap();
  EXPECT_EQ(p().state, PlayerBase::State::Detached);
  EXPECT_EQ(w.gm().stats.attaches.player, 0);
  EXPECT_EQ(Heavy(), pulses);
}

TEST_F(Targeting, ScriptedPlayerHooksIsTowedPastAndLetsGo) {
  game::Car& car = Car(50, 4);
  w.Start();
  w.rt.Step();
  ASSERT_EQ(p().selectedHookable.get(), nullptr);  // the car is off to the side
  Face(car.carBody->transform().position() + Vec3(0, 1, 0));
  w.rt.Step();
  ASSERT_EQ(p().selectedHookable.get(), &HookOf(car));
  auto& haptics = w.services().haptics;
  // Emptied before the tap, so index 0 is the first pulse of this shot and the selection's heavy
  // pulse is left out.
  haptics.pulses.clear();
  Tap();
  ASSERT_EQ(p().state, PlayerBase::State::Attached);
  // The car keeps driving, so this holds where the attach point was at the moment of attaching.
  float attachZ = p().attachPoint->transform().position().z;
  // Swing out left of the car while towed: drag left and hold.
  auto& in = w.rt.runtime.input();
  in.PointerDown(540, 900);
  w.rt.Step();
  // The finger moves 240 pixels left and is not lifted, so the tow ends through the ride itself
  // and not through a release by the player.
  in.PointerMove(300, 900);
  int settled = -1;
  for (int i = 0; i < 60 * 10 && p().state == PlayerBase::State::Attached; ++i) {
    w.rt.Step();
    // Remembers how many pulses there were in the first frame with the hook at rest. Later pulses,
    // such as those of letting go, stay outside the checked range.
    if (settled < 0 && !p().hook->animationRunning)
      settled = static_cast<int>(haptics.pulses.size());
  }
  EXPECT_EQ(p().state, PlayerBase::State::Detached);
  EXPECT_GT(p().transform().position().z, attachZ);  // let go once past the point it hung on
  ASSERT_GT(settled, 10);
  // Light pulses through the shot and spring, then one heavy as the line settled.
  for (int i = 0; i + 1 < settled; ++i)
    EXPECT_EQ(haptics.pulses[static_cast<std::size_t>(i)], HapticType::LightImpact) << i;
  EXPECT_EQ(haptics.pulses[static_cast<std::size_t>(settled - 1)], HapticType::HeavyImpact);
}

// A car that leaves the race at the far end of the run-out lets go of the rider it tows.
TEST_F(Targeting, ACarLeavingPastTheRoadsEndReleasesItsTow) {
  // The car starts 1 unit before the end and may run 20 past it: 21 units at 7 per second take
  // about 3 s, within the 5 s limit below.
  game::Car& car = Car(2999, 0);
  car.runOut = 20;
  w.Start();
  // The rider is almost 3000 units behind, so the selection is set by hand instead of by aiming.
  p().selectedHookable = engine::Ref<game::Hookable>(&HookOf(car));
  p().Attach();
  ASSERT_EQ(p().state, PlayerBase::State::Attached);
  w.rt.StepUntil([&] { return !car.gameObject().activeSelf(); }, 60 * 5);
  ASSERT_FALSE(car.gameObject().activeSelf());
  // The car moves about 0.12 units a frame, so it can overshoot the run-out by up to that much.
  EXPECT_NEAR(car.pastEnd(), 20, 0.2f);
  EXPECT_EQ(p().state, PlayerBase::State::Detached);
  w.rt.Step(30);
  EXPECT_EQ(p().hook->hookEnd->transform().parent(), &p().hook->transform());  // flown home
}

TEST_F(Targeting, FinishingFirstWinsAndSecondLoses) {
  // Each outcome gets a new world, so neither finishers nor the saved level carry over from the
  // other.
  for (bool first : {true, false}) {
    RiderWorld world(RoadLevel({{0, 0, 0}, {0, 0, 300}}, [](engine::GameObject& root) {
      game_testing::AddTrigger(root, "Finish", 60, {40, 4, 3});
    }));
    world.Start();
    world.player().speed = 20;
    world.player().minMaxSpeed = {20, 40};
    world.rt.Step(2);
    if (!first) {
      // Someone already crossed.
      auto& rival = world.rt.scene().CreateObject("rival").AddComponent<game::AI>();
      rival.gameObject().SetActive(false);
      rival.position = 1;
      // Taking first place this way leaves the player second when it crosses the line.
      game::Leaderboard::Instance().PlayerFinished(rival);
    }
    world.rt.StepUntil([&] { return !world.player().gameRunning; }, 60 * 8);
    EXPECT_EQ(world.ui().annotation->text, first ? "YOU WIN!!!" : "YOU LOSE!!!");
    // A win alone stores the next level; after a loss nothing has been saved and the default 0 is
    // read.
    EXPECT_EQ(world.services().preferences.GetInt("Level").value_or(0), first ? 1 : 0);
  }
}

}  // namespace
