// The page's pieces off the browser: the canvas's pixels, the one pointer,
// saved progress over a store that fails, vibration rules and the page's options.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/web/touch_router.h"
#include "platform/web/web_game.h"
#include "platform/web/web_services.h"

namespace {

using engine::PointerAction;

// A ratio of 3 is capped at 2, so 390 by 844 becomes 780 by 1688, the same as for a true ratio of
// 2. A fractional ratio below the cap is used as it is: 400 by 300 at 1.5 gives 600 by 450. A
// ratio of 0 or NaN counts as 1, and an empty page still gets a 1 by 1 canvas, not a zero-sized
// one.
TEST(Viewport, BackingStoreIsCssTimesThePixelRatioCappedAtTwo) {
  struct Case {
    double w, h, ratio;
    int pw, ph;
  };
  const Case cases[] = {
      {390, 844, 3, 780, 1688},           {390, 844, 2, 780, 1688},  {844, 390, 3, 1688, 780},
      {1280, 720, 1, 1280, 720},          {400, 300, 1.5, 600, 450}, {390, 844, 0, 390, 844},
      {390, 844, std::nan(""), 390, 844}, {0, 0, 2, 1, 1},
  };
  for (const Case& c : cases) {
    web::Viewport v = web::ViewportFor(c.w, c.h, c.ratio);
    EXPECT_EQ(v.pixelWidth, c.pw) << c.w << "x" << c.h << " @" << c.ratio;
    EXPECT_EQ(v.pixelHeight, c.ph) << c.w << "x" << c.h << " @" << c.ratio;
  }
}

// Collects what the router sends, in order, so a test can check both the events and the silence
// between them. The router's callback holds this object's address, so a Pointer must stay where it
// was built: a copy's router would still write to the first one's list. With 400 by 800 at ratio 2
// the backing store is 800 by 1600, so CSS x doubles and CSS y becomes 1600 - 2y.
struct Pointer {
  std::vector<engine::PointerEvent> seen;
  web::TouchRouter router{[this](const engine::PointerEvent& e) { seen.push_back(e); }};
  Pointer() { router.SetViewport(web::ViewportFor(400, 800, 2)); }
  void Touch(web::TouchPhase phase, std::vector<web::Touch> touches) {
    router.OnTouch(phase, touches);
  }
};

TEST(TouchRouter, MapsCssPixelsToBackingPixelsWithYUp) {
  Pointer p;
  p.Touch(web::TouchPhase::Start, {{7, true, 0, 0}});
  p.Touch(web::TouchPhase::Move, {{7, true, 400, 800}});
  // The lift carries its own position, which differs from the last move: 100, 200 comes out as 200
  // and 1600 - 400 = 1200.
  p.Touch(web::TouchPhase::End, {{7, true, 100, 200}});
  ASSERT_EQ(p.seen.size(), 3u);
  EXPECT_EQ(p.seen[0].action, PointerAction::Down);
  EXPECT_FLOAT_EQ(p.seen[0].x, 0);
  EXPECT_FLOAT_EQ(p.seen[0].y, 1600) << "the top of the page is the top of the screen";
  EXPECT_FLOAT_EQ(p.seen[1].x, 800);
  EXPECT_FLOAT_EQ(p.seen[1].y, 0);
  EXPECT_EQ(p.seen[2].action, PointerAction::Up);
  EXPECT_FLOAT_EQ(p.seen[2].x, 200);
  EXPECT_FLOAT_EQ(p.seen[2].y, 1200);
}

TEST(TouchRouter, TheFirstFingerOwnsThePointerOthersWaitTheirTurn) {
  Pointer p;
  p.Touch(web::TouchPhase::Start, {{1, true, 10, 10}});
  // A second finger comes and goes; the first one moves among its touches.
  p.Touch(web::TouchPhase::Start, {{1, false, 10, 10}, {2, true, 50, 50}});
  p.Touch(web::TouchPhase::Move, {{1, false, 10, 10}, {2, true, 60, 60}});
  // The flag in each touch marks the fingers this event is about. Finger 1 is the owner and is
  // marked, so its x of 20 gives a Move at 40; finger 2 is merely listed.
  p.Touch(web::TouchPhase::Move, {{1, true, 20, 10}, {2, false, 60, 60}});
  p.Touch(web::TouchPhase::End, {{2, true, 60, 60}});
  // The button stays held from here on, so it is still waiting when finger 1 lifts. Its Down then
  // comes at x = 5 * 2 = 10, in the same call as finger 1's Up.
  p.router.OnMouse(web::TouchPhase::Start, 5, 5);  // the mouse waits its turn too
  ASSERT_EQ(p.seen.size(), 2u);
  EXPECT_EQ(p.seen[1].action, PointerAction::Move);
  EXPECT_FLOAT_EQ(p.seen[1].x, 40);
  p.Touch(web::TouchPhase::End, {{1, true, 20, 10}});
  ASSERT_EQ(p.seen.size(), 4u);
  EXPECT_EQ(p.seen[2].action, PointerAction::Up);
  EXPECT_EQ(p.seen[3].action, PointerAction::Down) << "the held mouse button's turn";
  EXPECT_FLOAT_EQ(p.seen[3].x, 10);
  // The mouse owns the pointer by now; an unknown id must neither release it nor add an event.
  p.Touch(web::TouchPhase::End, {{9, true, 0, 0}});  // an end nobody saw start
  EXPECT_EQ(p.seen.size(), 4u);
}

TEST(TouchRouter, WhenTheOwnerLiftsTheNextFingerStartsANewDragWhereItIs) {
  Pointer p;
  p.Touch(web::TouchPhase::Start, {{1, true, 10, 10}});
  p.Touch(web::TouchPhase::Start, {{1, false, 10, 10}, {2, true, 50, 50}});
  p.Touch(web::TouchPhase::Start, {{3, true, 90, 90}});
  // Neither finger owns the pointer, so nothing is sent, but their positions must be remembered:
  // finger 2's 70 becomes the 140 of its later Down.
  p.Touch(web::TouchPhase::Move, {{2, true, 70, 50}, {3, true, 95, 90}});
  // Only the lifted finger is listed here. Fingers 2 and 3 still count as down, so the router has
  // to keep its own record of who waits, and in what order.
  p.Touch(web::TouchPhase::End, {{1, true, 12, 10}});
  ASSERT_EQ(p.seen.size(), 3u);
  EXPECT_EQ(p.seen[1].action, PointerAction::Up) << "the first finger's lift is a release";
  EXPECT_EQ(p.seen[2].action, PointerAction::Down) << "the earliest finger left takes over";
  EXPECT_FLOAT_EQ(p.seen[2].x, 140) << "from where it is now, not where it went down";
  p.Touch(web::TouchPhase::Move, {{2, true, 80, 50}, {3, false, 95, 90}});
  ASSERT_EQ(p.seen.size(), 4u);
  EXPECT_FLOAT_EQ(p.seen[3].x, 160);

  // Both lift in one event: one release, nobody left to take over.
  p.Touch(web::TouchPhase::End, {{2, true, 80, 50}, {3, true, 95, 90}});
  // Finger 3 was next in line, but its lift is in the same event, so it gets no Down and Up of its
  // own.
  ASSERT_EQ(p.seen.size(), 5u);
  EXPECT_EQ(p.seen[4].action, PointerAction::Up);
  EXPECT_FALSE(p.router.owned());
}

TEST(TouchRouter, ACancelledOrForgottenFingerNeverLifts) {
  Pointer p;
  // The system takes the touch (a call, the notification shade): let go, but not a release.
  p.Touch(web::TouchPhase::Start, {{1, true, 10, 10}});
  p.Touch(web::TouchPhase::Cancel, {{1, true, 20, 10}});
  ASSERT_EQ(p.seen.size(), 2u);
  EXPECT_EQ(p.seen[1].action, PointerAction::Cancel);
  EXPECT_FALSE(p.router.owned());

  // The page hid with two fingers down: forgotten without a word, their late ends ignored,
  // and the next finger is the owner at once.
  p.Touch(web::TouchPhase::Start, {{2, true, 30, 30}});
  p.Touch(web::TouchPhase::Start, {{3, true, 40, 40}});
  p.router.Forget();
  p.Touch(web::TouchPhase::End, {{2, true, 30, 30}});
  p.Touch(web::TouchPhase::Move, {{3, true, 45, 40}});
  // The two events of the cancelled touch plus finger 2's Down. Forgetting sends nothing, and
  // finger 3's late move does not make it the owner.
  ASSERT_EQ(p.seen.size(), 3u);
  p.Touch(web::TouchPhase::Start, {{4, true, 50, 50}});
  ASSERT_EQ(p.seen.size(), 4u);
  EXPECT_EQ(p.seen[3].action, PointerAction::Down);
  EXPECT_FLOAT_EQ(p.seen[3].x, 100);
}

// A store in memory whose failures can be switched on one by one, even after preferences were
// built over it. A failed read looks the same as nothing saved. A lost write reports success and
// leaves the old value, so it shows up only when the store is read again.
class FakeStore : public web::KeyValueStore {
 public:
  std::optional<std::string> value;
  bool readFails = false, writeFails = false, writeIsLost = false, available = true;
  bool Available() override { return available; }
  std::optional<std::string> Read(const std::string& key) override {
    EXPECT_EQ(key, web::kPrefsKey);
    if (readFails) return std::nullopt;
    return value;
  }
  bool Write(const std::string&, const std::string& v) override {
    if (writeFails) return false;
    if (!writeIsLost) value = v;
    return true;
  }
};

TEST(WebPreferences, SavedProgressIsReadKeyByKey) {
  struct Case {
    const char* name;
    std::optional<std::string> saved;
    bool readFails;
    std::optional<int> level;
    bool problem;
  };
  // No saved text is a normal first visit, while an empty text is damage and is reported. A known
  // key of the wrong type is a problem; an unknown key such as "Later" is not, whatever it holds.
  const Case cases[] = {
      {"nothing saved", std::nullopt, false, std::nullopt, false},
      {"saved", R"({"Level": 4, "Haptics": 0})", false, 4, false},
      {"storage refuses to be read", R"({"Level": 4})", true, std::nullopt, false},
      {"another key damaged: the level is kept", R"({"Level": 4, "Sound": "on"})", false, 4, true},
      {"a key of another build", R"({"Level": 4, "Later": [1]})", false, 4, false},
      {"not a whole number", R"({"Level": 4.5})", false, std::nullopt, true},
      {"a string", R"({"Level": "4"})", false, std::nullopt, true},
      {"out of range", R"({"Level": 99999999999})", false, std::nullopt, true},
      {"cut off", R"({"Level": 4)", false, std::nullopt, true},
      {"not an object", R"([4])", false, std::nullopt, true},
      {"empty", "", false, std::nullopt, true},
  };
  for (const Case& c : cases) {
    FakeStore store;
    store.value = c.saved;
    store.readFails = c.readFails;
    web::WebPreferences prefs(store);
    EXPECT_EQ(prefs.GetInt("Level"), c.level) << c.name;
    EXPECT_EQ(prefs.Stored("Level"), c.level) << c.name;
    EXPECT_EQ(!prefs.problem().empty(), c.problem) << c.name << ": " << prefs.problem();
  }
}

TEST(WebPreferences, TheNextSaveKeepsTheGoodKeysAndDropsTheDamagedOne) {
  FakeStore store;
  store.value = R"({"Level": 4, "Sound": "on", "Later": "x"})";
  web::WebPreferences prefs(store);
  EXPECT_EQ(prefs.GetInt("Sound"), std::nullopt) << "read as its default";
  EXPECT_NE(prefs.problem().find("\"Sound\""), std::string::npos) << prefs.problem();
  prefs.SetInt("Level", 5);
  // The whole text is compared, so key order and spacing count. "Later" is kept though this build
  // does not know it, and "Sound" is gone though nobody set it.
  EXPECT_EQ(store.value, R"({"Later":"x","Level":5})");
}

TEST(WebPreferences, OnlyAWriteTheStoreKeptCountsAsSaved) {
  struct Case {
    const char* name;
    bool writeFails, writeIsLost;
  };
  for (const Case& c :
       {Case{"kept", false, false}, Case{"refused (full, private mode)", true, false},
        Case{"accepted but not kept", false, true}}) {
    FakeStore store;
    store.value = R"({"Level": 2, "Haptics": 0})";
    web::WebPreferences prefs(store);
    // Switched on after the preferences are built, so the failure hits the save and not the load
    // of level 2.
    store.writeFails = c.writeFails;
    store.writeIsLost = c.writeIsLost;
    prefs.SetInt("Level", 3);
    const bool kept = !c.writeFails && !c.writeIsLost;
    EXPECT_EQ(prefs.GetInt("Level"), 3) << c.name << ": this visit goes on with the new level";
    // GetInt answers for this visit, Stored for what the store really holds: after a refused or
    // lost write they differ, 3 against 2.
    EXPECT_EQ(prefs.Stored("Level"), kept ? 3 : 2) << c.name;
    EXPECT_EQ(prefs.problem().empty(), kept) << c.name;
    EXPECT_EQ(prefs.Keeps(), kept) << c.name << ": the menu says whether progress is kept";
    if (kept) EXPECT_EQ(store.value, R"({"Haptics":0,"Level":3})") << "other keys survive";
  }
}

TEST(WebPreferences, StorageThatRefusesAProbeKeepsNothingUntilAWriteSticks) {
  FakeStore store;
  store.available = false;  // blocked, or full to the last byte
  web::WebPreferences prefs(store);
  EXPECT_FALSE(prefs.Keeps());
  // The fake's Write does not look at `available`, so this save goes through although the probe
  // failed, and Keeps must follow the newer result.
  prefs.SetInt("Level", 1);
  EXPECT_TRUE(prefs.Keeps()) << "room was made: the save stuck";
}

TEST(WebHaptics, PulsesOnlyAfterTheFirstTouchAndWhileTheSettingIsOn) {
  std::vector<int> buzzes;
  engine::MemoryPreferences settings;
  web::WebHaptics haptics([&](int ms) { buzzes.push_back(ms); }, &settings);
  // This pulse is dropped, not held back: if it were kept, the first buzz after Arm would be 25
  // and not 10.
  haptics.Impact(engine::HapticType::HeavyImpact);
  EXPECT_TRUE(buzzes.empty()) << "browsers refuse vibration before a touch";
  haptics.Flush();
  EXPECT_TRUE(buzzes.empty()) << "browsers refuse vibration before a touch";
  haptics.Arm();
  haptics.Impact(engine::HapticType::LightImpact);
  haptics.Flush();
  // The first flush used up the pulse, so a second one with no new impact must stay silent.
  haptics.Flush();
  EXPECT_EQ(buzzes, (std::vector<int>{10})) << "one call per frame that asked for a pulse";
  // Pulses of one frame are one call (each call would cut the last short); the strongest wins.
  haptics.Impact(engine::HapticType::LightImpact);
  haptics.Impact(engine::HapticType::HeavyImpact);
  haptics.Impact(engine::HapticType::LightImpact);
  haptics.Flush();
  // Light, heavy, light gives a single 25: not the sum, and not the last one's 10.
  EXPECT_EQ(buzzes, (std::vector<int>{10, 25}));
  // The setting is looked up as the game runs, so a change takes effect on the same object. Until
  // now it was never set, and a missing setting counted as on.
  settings.SetInt("Haptics", 0);
  haptics.Impact(engine::HapticType::HeavyImpact);
  haptics.Flush();
  EXPECT_EQ(buzzes.size(), 2u);
  settings.SetInt("Haptics", 1);
  haptics.Impact(engine::HapticType::LightImpact);
  haptics.Flush();
  EXPECT_EQ(buzzes.size(), 3u);

  // With no function to call, an armed pulse must neither crash the flush nor be counted as sent.
  web::WebHaptics none(nullptr, &settings);  // no vibration on this device
  none.Arm();
  none.Impact(engine::HapticType::HeavyImpact);
  none.Flush();
  EXPECT_EQ(none.sent(), 0);
}

TEST(PageOptions, ReadsTheAddressAndNamesWhatItCannotUse) {
  struct Case {
    const char* query;
    bool autopilot;
    std::optional<std::uint64_t> seed;
    int speed;
    std::size_t warnings;
  };
  // A value that cannot be used gives one warning and leaves the default: speed 99 falls back to 1
  // and is not cut to a limit, and "12abc" is not read as 12. Values are percent-decoded, so
  // %34%32 is 42. An unknown name such as "other" passes without a warning, and so does the empty
  // piece between two ampersands.
  const Case cases[] = {
      {"", false, std::nullopt, 1, 0},
      {"?autopilot=1&seed=42", true, 42, 1, 0},
      {"?seed=7&speed=4&other=x", false, 7, 4, 0},
      {"?autopilot", true, std::nullopt, 1, 0},
      {"?seed=%34%32", false, 42, 1, 0},
      {"?seed=-1&speed=0&autopilot=yes", false, std::nullopt, 1, 3},
      {"?seed=12abc&speed=99", false, std::nullopt, 1, 2},
      {"?seed=&&speed=", false, std::nullopt, 1, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> warnings;
    web::PageOptions o = web::ParsePageOptions(c.query, warnings);
    EXPECT_EQ(o.autopilot, c.autopilot) << c.query;
    EXPECT_EQ(o.seed, c.seed) << c.query;
    EXPECT_EQ(o.speed, c.speed) << c.query;
    EXPECT_EQ(warnings.size(), c.warnings) << c.query;
  }
}

}  // namespace
