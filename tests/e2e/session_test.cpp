// Whole races headless: determinism, replays, level progression across reloads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include <unistd.h>

#include "engine/game_object.h"
#include "engine/runtime.h"
#include "engine/ui_input.h"
#include "game/bots/ai.h"
#include "game/bots/bot_manager.h"
#include "game/camera/camera_controller.h"
#include "game/data/game_content.h"
#include "game/race/game_manager.h"
#include "game/race/road_hazards.h"
#include "game/race/screens.h"
#include "game/riders/player_controller.h"
#include "game/traffic/car.h"
#include "physics/rigidbody.h"
#include "platform/headless/session.h"

namespace {

namespace fs = std::filesystem;
using engine::Vec3;
using nlohmann::json;

fs::path Assets() {
  return fs::path(TOWLINE_SOURCE_DIR) / "assets";
}

// A host on the shipped level, its race started by the start button's tap; null (and a failure)
// when either fails.
std::unique_ptr<headless::GameHost> StartedRace(int level) {
  headless::HostOptions o;
  o.assetsDir = Assets();
  o.level = level;
  content::Problems problems;
  auto host = headless::GameHost::Create(o, problems);
  if (!host) {
    ADD_FAILURE() << problems.ToString();
    return nullptr;
  }
  if (!host->TapButton("UIManager.StartGame")) {
    ADD_FAILURE() << "no start button";
    return nullptr;
  }
  return host;
}

json Play(headless::SessionOptions o) {
  content::Problems problems;
  json r = headless::RunSession(o, problems);
  EXPECT_TRUE(problems.empty()) << problems.ToString();
  return r;
}

headless::SessionOptions Options(std::uint64_t seed, headless::Driver driver, float seconds) {
  headless::SessionOptions o;
  o.assetsDir = Assets();
  o.seed = seed;
  o.driver = driver;
  o.seconds = seconds;
  o.level = 0;
  return o;
}

struct TempDir {
  fs::path path;
  explicit TempDir(const std::string& name)
      // The process id keeps test runs in several checkouts at once apart, the test's name the
      // tests of one run (each its own process, and under node every process is number 42).
      : path(fs::temp_directory_path() /
             ("towline-e2e-" + name + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
              std::to_string(::getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

TEST(SessionTest, SameSeedSameRaceAndAnotherSeedAnotherRace) {
  json a = Play(Options(3, headless::Driver::Autopilot, 25));
  json b = Play(Options(3, headless::Driver::Autopilot, 25));
  json c = Play(Options(4, headless::Driver::Autopilot, 25));
  EXPECT_EQ(a.dump(), b.dump());
  EXPECT_NE(a.dump(), c.dump());
  EXPECT_GT(a["events"]["attaches"]["bots"].get<int>(), 0);
  EXPECT_EQ(a["events"]["analytics"]["gameStarted"], 1);
}

TEST(SessionTest, WithThePlayerIdleBotsHookRideAndFinishAndTheStandingsHaveNoGaps) {
  json r = Play(Options(2, headless::Driver::Idle, 120));
  EXPECT_GT(r["events"]["attaches"]["bots"].get<int>(), 0);
  EXPECT_GT(r["events"]["releases"]["bots"].get<int>(), 0);
  int finished = 0;
  std::vector<int> places;
  for (const json& s : r["standings"]) {
    finished += s["finished"].get<bool>() && s["kind"] == "bot";
    places.push_back(s["place"].get<int>());
  }
  EXPECT_GT(finished, 0);
  ASSERT_EQ(places.size(), r["bots"].get<std::size_t>() + 1);
  for (std::size_t i = 0; i < places.size(); ++i) EXPECT_EQ(places[i], static_cast<int>(i) + 1);
}

TEST(SessionTest, AReplayOfARecordingGivesTheSameJson) {
  TempDir dir("replay");
  auto o = Options(5, headless::Driver::Autopilot, 20);
  o.recordFile = dir.path / "race.json";
  json played = Play(o);
  headless::SessionOptions r;
  r.assetsDir = Assets();
  r.driver = headless::Driver::Replay;
  r.inputFile = dir.path / "race.json";
  json replayed = Play(r);
  EXPECT_EQ(played.dump(), replayed.dump());
  EXPECT_GT(played["events"]["attaches"]["player"].get<int>() +
                played["events"]["releases"]["player"].get<int>() + played["place"].get<int>(),
            0);
}

// A person's limits: the same seed and skill give the same race, its recording replays it, and
// no lift follows the one before sooner than the skill can see what that lift did.
TEST(SessionTest, ASkilledAutopilotIsRepeatableReplaysAndLiftsNoFasterThanItReacts) {
  struct Case {
    autopilot::Skill skill;
    int reactionFrames;
  };
  for (Case c : {Case{autopilot::Skill::Novice, 21}, Case{autopilot::Skill::Casual, 15}}) {
    SCOPED_TRACE(autopilot::SkillName(c.skill));
    TempDir dir("skill");
    auto o = Options(6, headless::Driver::Autopilot, 30);
    o.level = 2;
    o.skill = c.skill;
    o.recordFile = dir.path / "race.json";
    json played = Play(o);
    o.recordFile.reset();
    EXPECT_EQ(played.dump(), Play(o).dump());
    auto expert = Options(6, headless::Driver::Autopilot, 30);
    expert.level = 2;
    EXPECT_NE(played.dump(), Play(expert).dump());

    headless::SessionOptions r;
    r.assetsDir = Assets();
    r.driver = headless::Driver::Replay;
    r.inputFile = dir.path / "race.json";
    EXPECT_EQ(played.dump(), Play(r).dump());

    std::ifstream in(dir.path / "race.json");
    json rec = json::parse(in);
    std::vector<std::int64_t> ups;
    for (const json& e : rec["events"])
      if (e[1] == "up") ups.push_back(e[0].get<std::int64_t>());
    ASSERT_GT(ups.size(), 4u);
    // The first lift is the start button's tap.
    for (std::size_t i = 2; i < ups.size(); ++i) EXPECT_GT(ups[i] - ups[i - 1], c.reactionFrames);
  }
}

// The first race teaches until the first hook; later levels show nothing.
TEST(SessionTest, TheFirstRaceHintsUntilThePlayersFirstHook) {
  for (int level : {0, 3}) {
    SCOPED_TRACE(level);
    auto o = Options(2, headless::Driver::Autopilot, 12);
    o.level = level;
    std::vector<std::string> shown;  // each text in the order it first appears
    bool textAfterHook = false;
    bool hooked = false;  // by the frame before: the hint may update before the hook lands
    o.watch = [&](headless::GameHost& host, const headless::RaceDriver&) {
      engine::Scene& scene = host.runtime().scene();
      auto* hint = scene.FindObjectOfType<game::FirstRaceHint>(true);
      auto* gm = scene.FindObjectOfType<game::GameManager>(true);
      if (!hint || !hint->text || !gm) return true;
      const std::string& t = hint->text->text;
      if (!t.empty() && (shown.empty() || shown.back() != t)) shown.push_back(t);
      if (hooked && !t.empty()) textAfterHook = true;
      hooked = gm->stats.attaches.player > 0;
      return true;
    };
    json r = Play(o);
    ASSERT_GT(r["events"]["attaches"]["player"].get<int>(), 0);
    EXPECT_FALSE(textAfterHook);
    if (level == 0) {
      ASSERT_FALSE(shown.empty());
      EXPECT_EQ(shown.front(), "Drag to steer");
    } else {
      EXPECT_TRUE(shown.empty());
    }
  }
}

// The next levels' lessons: each shows only on its level, while what it is about is in front of
// the player, and never again once the player has done it.
TEST(SessionTest, LaterLessonsShowOnTheirLevelUntilThePlayerHasDoneItOnce) {
  using Done = bool (*)(const game::GameManager&);
  // Past the first stretch of a kind the level loader handed over (the road's start first).
  static const auto past = [](const game::GameManager& gm, bool gaps) {
    const engine::GameObject* root = gm.levelRoot();
    const auto* hazards = root ? root->GetComponent<game::RoadHazards>() : nullptr;
    if (!hazards) return false;
    const auto& stretches = gaps ? hazards->gaps : hazards->deathZones;
    return !stretches.empty() && gm.player->position > stretches.front().y;
  };
  struct Case {
    int level;
    std::string text;
    Done done;
  };
  const Case cases[] = {
      {1, "Hook a rider: it tows you faster",
       [](const game::GameManager& gm) {
         const game::PlayerController& p = *gm.player;
         const game::Hookable* held = p.activeHookable.get();
         return p.state == game::PlayerBase::State::Attached && held && held->ai;
       }},
      {2, "Ride into a rider to knock it off",
       [](const game::GameManager& gm) { return gm.stats.botKicks > 0; }},
      {3, "Gap ahead: get towed fast to jump it",
       [](const game::GameManager& gm) { return past(gm, true); }},
      {4, "Steer around the red pit", [](const game::GameManager& gm) { return past(gm, false); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    auto o = Options(2, headless::Driver::Autopilot, 60);
    o.level = c.level;
    int framesShown = 0;
    bool shownAfter = false, otherText = false;
    bool done = false;  // by the frame before: the hint may update before the deed lands
    o.watch = [&](headless::GameHost& host, const headless::RaceDriver&) {
      engine::Scene& scene = host.runtime().scene();
      auto* hint = scene.FindObjectOfType<game::FirstRaceHint>(true);
      auto* gm = scene.FindObjectOfType<game::GameManager>(true);
      if (!hint || !hint->text || !gm || !gm->player) return true;
      const std::string& t = hint->text->text;
      if (!t.empty()) {
        ++framesShown;
        otherText |= t != c.text;
        shownAfter |= done;
      }
      done = done || c.done(*gm);
      return true;
    };
    Play(o);
    EXPECT_GT(framesShown, 0);
    EXPECT_FALSE(otherText);
    EXPECT_TRUE(done);
    EXPECT_FALSE(shownAfter);
  }
}

TEST(SessionTest, ABrokenRecordingIsReportedWithItsPath) {
  TempDir dir("badrec");
  std::ofstream(dir.path / "bad.json")
      << R"({"format": "towline-input", "version": 1, "seed": 1, "events": [[0, "tap", 1, 2]]})";
  headless::SessionOptions r;
  r.assetsDir = Assets();
  r.driver = headless::Driver::Replay;
  r.inputFile = dir.path / "bad.json";
  content::Problems problems;
  json result = headless::RunSession(r, problems);
  EXPECT_TRUE(result.is_null());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems.list()[0].path, "/events/0/1");
}

// Every bad recording is refused with its file and place, before a frame is played.
TEST(SessionTest, BadRecordingsAreRefusedAtTheirPlace) {
  TempDir dir("badrecs");
  const std::string ok = R"("format": "towline-input", "version": 2, "seed": 1, "levelHashes": [])";
  const std::string ok3 =
      R"("format": "towline-input", "version": 3, "seed": 1, "levelHashes": [])";
  struct Case {
    const char* what;
    std::string text;
    const char* path;
    const char* message;
  } cases[] = {
      {"format_number", R"({"format": 1, "seed": 1, "events": []})", "/format",
       "expected a string"},
      {"beyond_double", "{" + ok + R"(, "seconds": 1e400, "events": []})", "", "out of range"},
      {"version", R"({"format": "towline-input", "version": 4, "seed": 1, "events": []})",
       "/version", "between 1 and 3"},
      {"restart_before_version_3", "{" + ok + R"(, "events": [[30, "restart", 0, 0]]})",
       "/events/0/1", "needs version 3"},
      {"restart_at_a_place", "{" + ok3 + R"(, "events": [[30, "restart", 5, 0]]})", "/events/0",
       R"(expected [frame, "restart", 0, 0])"},
      // Read well, but the run it describes cannot have restarted there: on the menu.
      {"restart_on_the_menu", "{" + ok3 + R"(, "level": 0, "events": [[5, "restart", 0, 0]]})",
       "/events/0", "no race is under way"},
      {"unknown_key", "{" + ok + R"(, "speed": 2, "events": []})", "/speed", "unknown key"},
      {"races", "{" + ok + R"(, "races": 1000000000, "events": []})", "/races",
       "between 1 and 100000"},
      {"seconds", "{" + ok + R"(, "seconds": 1e9, "events": []})", "/seconds", "and 3600"},
      {"level_wraps", "{" + ok + R"(, "level": 4294967296, "events": []})", "/level",
       "found 4294967296"},
      {"level_missing", "{" + ok + R"(, "level": 99, "events": []})", "/level",
       "from 0 to 9, found 99"},
      {"seed", R"({"format": "towline-input", "version": 1, "seed": -1, "events": []})", "/seed",
       "whole number from 0"},
      {"late_frame", "{" + ok + R"(, "events": [[99999999999, "down", 1, 2]]})", "/events/0/0",
       "between 0 and"},
      {"x_beyond_float", "{" + ok + R"(, "events": [[3, "down", 1e39, 2]]})", "/events/0/2",
       "finite number"},
      {"screen", "{" + ok + R"(, "screen": [0, 5], "events": []})", "/screen/0", "between 1 and"},
      {"hash",
       R"({"format": "towline-input", "version": 2, "seed": 1, "levelHashes": ["xyz"], "events": []})",
       "/levelHashes/0", "16 hexadecimal digits"},
      {"folder", "", "", "is a directory"},
      // A race start is bounded by the recording's own races and seconds, not by the limits a
      // recording may ask for: a start far beyond would play for hours.
      {"race_start_beyond",
       "{" + ok + R"(, "races": 2, "seconds": 10, "raceStarts": [20, 5000000000], "events": []})",
       "/raceStarts/1", "between 0 and 720"},
      {"first_start_beyond", "{" + ok + R"(, "seconds": 10, "raceStarts": [100000], "events": []})",
       "/raceStarts/0", "between 0 and 700"},
      {"duplicate_key", "{" + ok + R"(, "seed": 2, "events": []})", "/seed", "twice"},
      {"nul_and_junk", "{" + ok + R"(, "events": []})" + std::string(1, '\0') + "junk", "",
       "NUL byte"},
  };
  for (const Case& c : cases) {
    fs::path file = dir.path / (std::string(c.what) + ".json");
    if (c.text.empty())
      fs::create_directories(file);
    else
      std::ofstream(file) << c.text;
    headless::SessionOptions r;
    r.assetsDir = Assets();
    r.driver = headless::Driver::Replay;
    r.inputFile = file;
    content::Problems problems;
    json result = headless::RunSession(r, problems);
    EXPECT_TRUE(result.is_null()) << c.what;
    bool found = false;
    for (const auto& p : problems.list())
      found |= p.file == file.string() && p.path == c.path &&
               p.message.find(c.message) != std::string::npos;
    EXPECT_TRUE(found) << c.what << ":\n" << problems.ToString();
  }
}

// Race after race, the replay steps the frames the recorded run stepped, taps included.
TEST(SessionTest, AMultiRaceReplayIsTheSameRaceByRace) {
  TempDir dir("multireplay");
  // Races won and reloaded, and races cut off by the time limit (no button to tap).
  for (float seconds : {60.f, 8.f}) {
    auto o = Options(6, headless::Driver::Autopilot, seconds);
    o.races = 3;
    o.recordFile = dir.path / "races.json";
    json played = Play(o);
    headless::SessionOptions r;
    r.assetsDir = Assets();
    r.driver = headless::Driver::Replay;
    r.inputFile = dir.path / "races.json";
    json replayed = Play(r);
    ASSERT_EQ(played["races"].size(), 3u);
    EXPECT_EQ(played["races"][2]["level"], seconds > 10 ? 2 : 0);
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_EQ(played["races"][i].dump(), replayed["races"][i].dump())
          << seconds << " s, race " << i;
    EXPECT_FALSE(fs::exists(dir.path / "races.json.tmp"));
  }
}

// The timeline only watches: the races are the same with it, entry for entry a second apart and
// one on the last frame, every rider in the same place of the list, hooks named by what they hold.
TEST(SessionTest, ATimelineWatchesEachRaceWithoutChangingIt) {
  auto o = Options(6, headless::Driver::Autopilot, 60);
  o.races = 2;
  json plain = Play(o);
  o.timeline = true;
  json watched = Play(o);
  ASSERT_EQ(watched["races"].size(), 2u);
  bool towed = false;
  for (std::size_t i = 0; i < 2; ++i) {
    json race = watched["races"][i];
    const json timeline = race["timeline"];
    race.erase("timeline");
    EXPECT_EQ(race.dump(), plain["races"][i].dump()) << "race " << i;
    // The race's own frames, without the few after it that let the standings settle.
    double last = (race["frames"].get<double>() - 15) / 60.0;
    ASSERT_EQ(timeline.size(), static_cast<std::size_t>(std::ceil(last - 1e-9)));
    std::vector<std::string> names;
    for (std::size_t k = 0; k < timeline.size(); ++k) {
      const json& entry = timeline[k];
      EXPECT_NEAR(entry["t"].get<double>(), k + 1 < timeline.size() ? k + 1.0 : last, 1e-9);
      const json& riders = entry["riders"];
      ASSERT_EQ(riders.size(), race["bots"].get<std::size_t>() + 1);
      EXPECT_EQ(riders[0]["kind"], "player");
      EXPECT_EQ(riders[0]["name"], "YOU");
      if (k == 0)
        for (const json& r : riders) names.push_back(r["name"]);
      for (std::size_t j = 0; j < riders.size(); ++j) {
        const json& r = riders[j];
        EXPECT_EQ(r["name"], names[j]);
        EXPECT_GE(r["position"].get<double>(), 0.0);
        EXPECT_LE(r["position"].get<double>(), 1.0);
        if (r["towedBy"].is_null()) continue;
        towed = true;
        std::string by = r["towedBy"];
        bool rider = std::find(names.begin(), names.end(), by) != names.end();
        EXPECT_TRUE(rider || by.rfind("car_", 0) == 0) << by;
      }
    }
    for (const json& s : race["standings"])
      if (s["kind"] == "player") {
        EXPECT_EQ(timeline.back()["riders"][0]["finished"], s["finished"]);
      }
  }
  EXPECT_TRUE(towed);
}

TEST(SessionTest, TheAutopilotFinishesEveryShippedLevelForSomeSeed) {
  auto lib = game::MakeLibrary();
  content::Problems problems;
  lib->LoadAssets(Assets(), problems);
  ASSERT_TRUE(problems.empty());
  for (std::size_t level = 0; level < lib->levelNames().size(); ++level) {
    bool finished = false;
    for (std::uint64_t seed = 1; seed <= 5 && !finished; ++seed) {
      auto o = Options(seed, headless::Driver::Autopilot, 300);
      o.level = static_cast<int>(level);
      json r = Play(o);
      for (const json& s : r["standings"])
        if (s["kind"] == "player") finished = s["finished"].get<bool>();
    }
    EXPECT_TRUE(finished) << lib->levelNames()[level];
  }
}

// A copy of the shipped assets whose first levels are replaced, for progression tests.
struct CustomAssets {
  TempDir dir{"assets"};
  CustomAssets() { fs::copy(Assets(), dir.path, fs::copy_options::recursive); }
  void Level(const std::string& name, const std::string& points, int bots,
             const std::string& spacing, const std::string& botDistance = "[40, 70]") {
    std::ofstream(dir.path / "levels" / (name + ".json")) << R"({
      "road": {"points": )" << points << R"(, "runOut": 60},
      "vehicleManager": {"laneCount": 2, "roadWidth": 16, "minMaxSpawnCarDistance": )"
                                                          << spacing << R"(,
                         "carTemplates": ["car_sedan"]},
      "botManager": {"botCount": )" << bots << R"(, "minMaxBotDistance": )"
                                                          << botDistance << R"(,
                     "botTemplate": "bot", "botColors": ["bot_red"]},
      "player": {"template": "player", "distance": -5}})";
  }
};

const char* kStraight = "[[0,0,0],[0,0,150]]";
const char* kTurnsAway = "[[0,0,0],[0,0,20],[40,0,60],[80,0,70]]";

TEST(SessionTest, AWinPlaysTheNextLevelAndALossTheSameOne) {
  CustomAssets assets;
  assets.Level("level01", kStraight, 0, "[0, 0]");   // alone on a short straight: a win
  assets.Level("level02", kTurnsAway, 0, "[0, 0]");  // turns at once: the idle rider falls off
  headless::SessionOptions o;
  o.assetsDir = assets.dir.path;
  o.races = 3;
  o.prefsFile = assets.dir.path / "prefs.json";
  json r = Play(o);
  ASSERT_EQ(r["races"].size(), 3u);
  const json& first = r["races"][0];
  EXPECT_EQ(first["result"], "win");
  EXPECT_EQ(first["level"], 0);
  EXPECT_EQ(first["storedLevel"]["before"], 0);
  EXPECT_EQ(first["storedLevel"]["after"], 1);
  const json& second = r["races"][1];
  EXPECT_EQ(second["level"], 1);
  EXPECT_EQ(second["result"], "lose");
  EXPECT_EQ(second["storedLevel"]["after"], 1);
  EXPECT_EQ(r["races"][2]["level"], 1);  // the same level again after a loss
  EXPECT_EQ(r["races"][2]["result"], "lose");
  // The preferences file carries the level into the next session.
  o.races = 1;
  EXPECT_EQ(Play(o)["level"], 1);
}

TEST(SessionTest, AReplayOnChangedLevelDataIsRefused) {
  CustomAssets assets;
  assets.Level("level01", kStraight, 1, "[40, 60]");
  TempDir dir("changedlevel");
  headless::SessionOptions o;
  o.assetsDir = assets.dir.path;
  o.level = 0;
  o.seconds = 2;
  o.recordFile = dir.path / "race.json";
  Play(o);
  headless::SessionOptions r;
  r.assetsDir = assets.dir.path;
  r.driver = headless::Driver::Replay;
  r.inputFile = dir.path / "race.json";
  Play(r);  // the same data replays clean
  assets.Level("level01", kStraight, 2, "[40, 60]");
  content::Problems problems;
  EXPECT_TRUE(headless::RunSession(r, problems).is_null());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems.list()[0].path, "/levelHashes/0");
  EXPECT_NE(problems.list()[0].message.find("\"level01\" has changed"), std::string::npos);
}

// A save that fails is reported on the race and as a warning; the session plays on with the
// progress it has in memory. Races handed over one by one are not kept.
TEST(SessionTest, AFailedSaveIsReportedAndTheSessionPlaysOn) {
  CustomAssets assets;
  assets.Level("level01", kStraight, 0, "[0, 0]");
  assets.Level("level02", kStraight, 0, "[0, 0]");
  fs::create_directories(assets.dir.path / "prefs.json");  // a folder where the file should be
  headless::SessionOptions o;
  o.assetsDir = assets.dir.path;
  o.races = 2;
  o.prefsFile = assets.dir.path / "prefs.json";
  std::vector<json> races;
  o.onRace = [&races](const json& race) { races.push_back(race); };
  json r = Play(o);
  EXPECT_FALSE(r.contains("races"));
  ASSERT_EQ(races.size(), 2u);
  EXPECT_EQ(races[0]["result"], "win");
  EXPECT_EQ(races[0]["saved"], false);
  EXPECT_EQ(races[1]["level"], 1);
  // The folder cannot be read either; the failed save is told once, not once a race.
  int notSaved = 0;
  for (const json& w : r["warnings"])
    notSaved += w.get<std::string>().find("not saved") != std::string::npos;
  EXPECT_EQ(notSaved, 1) << r["warnings"];
  fs::remove(assets.dir.path / "prefs.json");
  o.onRace = nullptr;
  EXPECT_EQ(Play(o)["races"][0]["saved"], true);
}

// Players steer with the finger held, so it is often down on the game-over button's place when
// the race ends: lifting it there must not reload the scene; a real tap does.
TEST(SessionTest, LiftingTheSteeringFingerKeepsTheGameOverScreen) {
  auto host = StartedRace(0);
  ASSERT_TRUE(host);
  ASSERT_EQ(host->phase(), headless::Phase::Race);
  auto* ui = host->scene().FindObjectOfType<game::UIManager>();
  auto* button = ui->gameOverPanel->GetComponentInChildren<engine::UIButton>(true);
  ASSERT_TRUE(button);
  engine::Input& in = host->runtime().input();
  auto r = engine::ScreenRectOf(*button, in.screenWidth(), in.screenHeight());
  in.PointerDown(r.centre.x, r.centre.y);
  for (int i = 0; i < 30; ++i) host->Frame();
  game::GameManager::Instance().player->Die();
  for (int i = 0; i < 30; ++i) host->Frame();
  ASSERT_EQ(host->phase(), headless::Phase::GameOver);
  int loads = host->runtime().sceneLoads();
  in.PointerUp(r.centre.x, r.centre.y);
  for (int i = 0; i < 10; ++i) host->Frame();
  EXPECT_EQ(host->phase(), headless::Phase::GameOver);
  EXPECT_EQ(host->runtime().sceneLoads(), loads);
  // The driver's own tap, with a finger held elsewhere, lifts it first and reloads.
  in.PointerDown(r.centre.x, 10);
  host->Frame();
  ASSERT_TRUE(host->TapButton("UIManager.LoadLevel"));
  EXPECT_EQ(host->runtime().sceneLoads(), loads + 1);
  EXPECT_EQ(host->phase(), headless::Phase::Menu);
}

// The shipped praise popup: a long shot shows it, and it goes again by itself.
TEST(SessionTest, ALongShotPopsThePraiseAndItGoesAgain) {
  auto host = StartedRace(0);
  ASSERT_TRUE(host);
  game::PlayerController& player = *game::GameManager::Instance().player;
  game::Hookable* far = nullptr;
  for (game::Hookable* h : host->scene().FindObjectsOfType<game::Hookable>())
    if (h->car && glm::distance(h->transform().position(), player.transform().position()) >
                      player.showPopupDistance + 20)
      far = h;
  ASSERT_TRUE(far);
  game::Popup& popup = *game::UIManager::Instance().popup;
  ASSERT_FALSE(popup.popup->gameObject().activeSelf());
  player.selectedHookable = engine::Ref<game::Hookable>(far);
  player.Attach();
  host->Frame();
  EXPECT_TRUE(popup.popup->gameObject().activeInHierarchy());
  EXPECT_FALSE(popup.popup->text.empty());
  for (int i = 0; i < 30; ++i) host->Frame();
  EXPECT_TRUE(popup.popup->gameObject().activeInHierarchy());
  EXPECT_FLOAT_EQ(popup.popup->scale, 1);
  for (int i = 0; i < 120; ++i) host->Frame();
  EXPECT_FALSE(popup.popup->gameObject().activeSelf());
}

// In the shipped scene the level is spawned after the scene's own objects, so only the
// execution order puts the camera rig and the progress bar after the player's rider: the rig
// stands on the rider at the end of every frame, and the bar eases toward this frame's progress.
TEST(SessionTest, TheCameraRigAndTheBarFollowTheRiderInTheSameFrame) {
  auto host = StartedRace(0);
  ASSERT_TRUE(host);
  game::PlayerController& player = *game::GameManager::Instance().player;
  auto* rig = host->scene().FindObjectOfType<game::CameraController>();
  ASSERT_TRUE(rig);
  game::Progress& bar = *game::UIManager::Instance().progressBar;
  player.speed = 40;
  for (int i = 0; i < 30; ++i) {
    float fill = bar.progress->fillAmount;
    host->Frame();
    ASSERT_EQ(rig->transform().position(), player.transform().position()) << "frame " << i;
    EXPECT_FLOAT_EQ(bar.progress->fillAmount,
                    fill + (static_cast<float>(player.position) - fill) * 0.125f);
  }
}

// Cars that reach the road's end drive on along the run-out and leave the race at its far end,
// instead of standing on the finish line.
TEST(SessionTest, CarsDriveOnPastTheRoadsEndAndLeave) {
  auto host = StartedRace(8);  // a long road
  ASSERT_TRUE(host);
  auto cars = host->scene().FindObjectsOfType<game::Car>();
  ASSERT_GT(cars.size(), 15u);
  for (game::Car* car : cars) car->follower->SetStartPercent(0.999);
  spline::Sample end = game::GameManager::Instance().spline->Evaluate(1.0);
  bool drovePast = false;
  for (int i = 0; i < 60 * 20; ++i) {
    host->Frame();
    for (game::Car* car : cars)
      if (car->gameObject().activeSelf())
        drovePast |= glm::dot(car->transform().position() - end.position, end.forward()) > 10;
  }
  EXPECT_TRUE(drovePast);
  int left = 0;
  for (game::Car* car : cars) left += car->gameObject().activeSelf() ? 0 : 1;
  EXPECT_EQ(left, static_cast<int>(cars.size()));
  EXPECT_EQ(host->phase(), headless::Phase::Race);
}

// A kick's force acts for the usual fixed step of 0.02 s: in the shipped game a kick from a
// rider at the top of the kick range sends body and board flying ahead at about the 40 and 44
// units/s its force figures mean (mass 1), up and aside, spinning, rather than at a walk the
// kicker at once overtakes.
TEST(SessionTest, AKickedBotFliesAheadOfItsKicker) {
  auto host = StartedRace(0);
  ASSERT_TRUE(host);
  host->Frame();
  game::AI& bot = *game::GameManager::Instance().botManager->bots[0];
  game::PlayerController& player = *game::GameManager::Instance().player;
  Vec3 forward = bot.transform().forward();
  Vec3 start = bot.character->transform().position();
  bot.Kick(forward, player.maxSpeedWhenAttachedOnAI, player.minMaxSpeed.x,
           player.maxSpeedWhenAttachedOnAI);
  host->Frame();
  auto* body = bot.character->gameObject().GetComponent<physics::Rigidbody>();
  auto* board = bot.board->gameObject().GetComponent<physics::Rigidbody>();
  ASSERT_TRUE(body && board);
  float f = bot.minMaxPlayerHitForce.y;
  EXPECT_NEAR(glm::length(body->velocity), f * 0.02f / body->mass, 3.f);
  EXPECT_NEAR(glm::length(board->velocity), 1.1f * f * 0.02f / board->mass, 3.f);
  EXPECT_GT(glm::length(board->angularVelocity), 0);
  for (int i = 0; i < 15; ++i) host->Frame();  // a quarter second on
  float ahead = glm::dot(bot.character->transform().position() - start, forward);
  EXPECT_GT(ahead, 0.25f * 30);
}

TEST(SessionTest, AZeroSpacingMaximumSwitchesTrafficAndBotsOff) {
  CustomAssets assets;
  assets.Level("level01", kStraight, 5, "[40, 0]", "[40, 0]");
  content::Problems context, problems;
  auto lib = game::MakeLibrary();
  lib->LoadAssets(assets.dir.path, context);
  lib->ValidateFile(assets.dir.path / "levels" / "level01.json", problems);
  EXPECT_TRUE(problems.empty()) << problems.ToString();
  headless::SessionOptions o;
  o.assetsDir = assets.dir.path;
  o.seconds = 3;
  json r = Play(o);
  EXPECT_EQ(r["cars"], 0);
  EXPECT_EQ(r["bots"], 0);
}

TEST(SessionTest, TwoHundredRacesThroughReloadsKeepTheSceneTheSameSize) {
  CustomAssets assets;
  assets.Level("level01", kTurnsAway, 3, "[20, 20]", "[25, 25]");
  headless::SessionOptions o;
  o.assetsDir = assets.dir.path;
  o.races = 200;
  o.seconds = 20;
  json r = Play(o);
  ASSERT_EQ(r["races"].size(), 200u);
  // Each race leaves the same scene behind, give or take a short-lived effect copy.
  std::size_t objects = r["races"][0]["sceneObjects"].get<std::size_t>();
  for (const json& race : r["races"]) {
    EXPECT_EQ(race["result"], "lose");
    EXPECT_LE(race["sceneObjects"].get<std::size_t>(), objects + 2);
  }
}

// Whether a level can be played is checked before any race for the level a host plays. Given a
// level (or a level file) that is the only one checked so, and a broken level no race of the
// session can reach is not built to find out; left to the save, every level is checked at load.
TEST(SessionTest, AnUnplayableLevelIsReportedBeforeTheRaceThatWouldPlayIt) {
  TempDir dir("unplayable");
  fs::copy(Assets(), dir.path / "assets", fs::copy_options::recursive);
  const fs::path broken = dir.path / "assets/levels/level02.json";
  json level = json::parse(std::ifstream(broken));
  level["finish"] = {{"percent", 0.01}};
  level["player"]["distance"] = 100;  // a tenth of the way along, past the finish
  std::ofstream(broken) << level.dump();
  const std::string expected =
      broken.string() + ": /player/distance: places the player past the finish line";
  struct Case {
    std::optional<int> level;
    std::optional<fs::path> levelFile;
    bool refused;
  };
  const Case cases[] = {
      {1, std::nullopt, true},             // the broken level itself
      {std::nullopt, broken, true},        // the same file given as a level file
      {std::nullopt, std::nullopt, true},  // the save's choice: any level may come up
      {0, std::nullopt, false},            // another level, every race of it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level       ? "level " + std::to_string(*c.level)
                 : c.levelFile ? "level file"
                               : "no level given");
    headless::HostOptions o;
    o.assetsDir = dir.path / "assets";
    o.level = c.level;
    o.levelFile = c.levelFile;
    content::Problems problems;
    auto host = headless::GameHost::Create(o, problems);
    EXPECT_EQ(host == nullptr, c.refused) << problems.ToString();
    if (c.refused) {
      EXPECT_NE(problems.ToString().find(expected), std::string::npos) << problems.ToString();
    } else if (host) {
      EXPECT_TRUE(host->TapButton("UIManager.StartGame"));
    }
  }
}

}  // namespace
