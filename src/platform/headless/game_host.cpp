/*
 * Runs a whole game session around one engine runtime, advanced a fixed step at a time. Create
 * loads and checks the content, picks the preferences, wires the services and the scene builder,
 * and only then loads the first scene; any problem on the way gives null. The state sits in a
 * heap-allocated Impl, whose address stays the same when the GameHost takes it over, so the
 * runtime's callbacks can hold a raw pointer to it. Pointer events, resizes and restarts share one
 * record stamped with frame numbers, and Report sets the running counters against an earlier
 * snapshot.
 */
#include "platform/headless/game_host.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/runtime.h"
#include "engine/ui_input.h"
#include "game/bots/ai.h"
#include "game/bots/bot_manager.h"
#include "game/data/game_content.h"
#include "game/race/game_manager.h"
#include "game/race/leaderboard.h"
#include "game/race/screens.h"
#include "game/riders/player_controller.h"
#include "game/traffic/car.h"
#include "platform/headless/timeline.h"

namespace headless {

using nlohmann::json;

namespace {

// Counts every pulse and passes it on to the device, if there is one.
class CountingHaptics : public engine::Haptics {
 public:
  // Every type other than LightImpact counts as heavy.
  void Impact(engine::HapticType type) override {
    (type == engine::HapticType::LightImpact ? light : heavy)++;
    if (device) device->Impact(type);
  }
  engine::Haptics* device = nullptr;
  int light = 0, heavy = 0;
};

// Keeps the counts and the last result; passes every report on.
class CountingAnalytics : public engine::Analytics {
 public:
  void GameStarted(const std::string& level) override {
    ++started;
    if (next) next->GameStarted(level);
  }
  void GameFinished(bool win, int score) override {
    ++finished;
    lastWin = win;
    if (next) next->GameFinished(win, score);
  }
  engine::Analytics* next = nullptr;
  int started = 0, finished = 0;
  bool lastWin = false;
};

// The game's one log line is a car changing its material; nobody reads it here.
class NullLog : public engine::Log {
 public:
  void Write(std::string_view) override {}
  bool Listening() const override { return false; }
};

}  // namespace

struct GameHost::Impl {
  HostOptions options;
  std::unique_ptr<content::Library> library;
  CountingHaptics haptics;
  CountingAnalytics analytics;
  engine::MemoryPreferences memoryPrefs;
  NullLog log;
  engine::Preferences* preferences = nullptr;
  std::vector<RecordedEvent> events;
  // Declared after the library, the services and the preferences it uses: members are destroyed in
  // reverse order, so the runtime goes before them.
  std::unique_ptr<engine::Runtime> runtime;
  // The level a restart's scene plays, while it is built.
  engine::TemplateRef restartLevel;

  // A callback takes precedence over the list: with onEvent set, nothing is stored and events()
  // stays empty.
  void Record(const RecordedEvent& e) {
    if (options.onEvent)
      options.onEvent(e);
    else if (options.recordEvents)
      events.push_back(e);
  }
};

GameHost::GameHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
}
GameHost::~GameHost() = default;

std::unique_ptr<GameHost> GameHost::Create(const HostOptions& o, content::Problems& problems) {
  auto impl = std::make_unique<Impl>();
  impl->options = o;
  impl->library = game::MakeLibrary();
  content::Library& library = *impl->library;
  // A given level is the only one every race of the session plays: the others' roads need not
  // be built to check them (most of loading's cost), only the played one's, before any race.
  if (o.level || o.levelFile) library.DeferLevelChecks();
  library.LoadAssets(o.assetsDir, problems);
  if (!library.hasScene())
    problems.Add((o.assetsDir / "scene.json").string(), "", "the main scene is missing");
  // Broken data speaks first: a level number cannot be checked against levels that failed.
  if (!problems.empty()) return nullptr;
  // Stays empty when no level was asked for, which leaves the choice to the game. A level file
  // wins over a level number.
  engine::TemplateRef forced;
  if (o.levelFile) {
    forced = library.LoadLevelFile(*o.levelFile, problems);
  } else if (o.level) {
    const auto& names = library.levelNames();
    // With three levels the numbers 0 to 2 pass. The range is tested on the signed value before
    // the cast, since a negative number would turn into a huge index.
    if (*o.level < 0 || *o.level >= static_cast<int>(names.size())) {
      problems.Add(o.levelFileName, o.levelPath,
                   "expected a level number from 0 to " + std::to_string(names.size() - 1) +
                       ", found " + std::to_string(*o.level));
    } else {
      const std::string& name = names[static_cast<std::size_t>(*o.level)];
      // Level checks were deferred above, so the chosen one is checked here, before its template
      // is looked up.
      if (library.CheckLevel(name, problems)) forced = library.FindTemplate(name);
    }
  }
  if (!problems.empty()) return nullptr;

  // Preferences from the caller are used as they stand: the level and progress options are written
  // only into the in-memory ones.
  if (o.preferences) {
    impl->preferences = o.preferences;
  } else {
    impl->preferences = &impl->memoryPrefs;
    if (o.level) {
      impl->memoryPrefs.SetInt("Level", *o.level);
    } else if (o.progress) {
      impl->memoryPrefs.SetInt("Level", *o.progress);
    }
  }
  impl->haptics.device = o.haptics;
  impl->analytics.next = o.analytics;
  // These pointers lead into Impl or to objects the caller supplied; the caller's must outlive the
  // host.
  engine::Services services{&impl->haptics, &impl->analytics, impl->preferences, &impl->log};
  impl->runtime = std::make_unique<engine::Runtime>(services, o.seed);
  engine::Runtime& runtime = *impl->runtime;
  library.Install(runtime);
  runtime.input().SetScreenSize(o.screenWidth, o.screenHeight);
  Impl* raw = impl.get();
  // The builder stays with the runtime and runs again for later scenes, so it reads restartLevel
  // at build time, while forced is a copy fixed here. The library reference holds because Impl
  // owns the library.
  runtime.SetSceneBuilder([&library, forced, raw](engine::Scene& scene) {
    library.BuildScene(scene, [forced, raw](engine::Scene& s) {
      engine::TemplateRef level = raw->restartLevel ? raw->restartLevel : forced;
      if (!level) return;
      if (auto* gm = s.FindObjectOfType<game::GameManager>(true)) gm->forceLevel = level;
    });
  });
  if (o.onEvent)
    runtime.input().onEvent = [raw](const engine::PointerEvent& e) {
      // Goes through the copy of the options in Impl, as the caller's own may be gone by the time
      // an event arrives.
      raw->options.onEvent({raw->runtime->time().frameCount, ActionName(e.action), e.x, e.y});
    };
  else if (o.recordEvents)
    runtime.input().onEvent = [raw](const engine::PointerEvent& e) {
      raw->events.push_back({raw->runtime->time().frameCount, ActionName(e.action), e.x, e.y});
    };
  // Comes last because building the scene already needs the builder, the services and the screen
  // size set above.
  runtime.LoadFirstScene();
  return std::unique_ptr<GameHost>(new GameHost(std::move(impl)));
}

void GameHost::Frame() {
  impl_->runtime->Frame(kStep);
}
engine::Runtime& GameHost::runtime() {
  return *impl_->runtime;
}
engine::Scene& GameHost::scene() {
  return impl_->runtime->scene();
}
engine::Preferences& GameHost::preferences() {
  return *impl_->preferences;
}
const content::Library& GameHost::library() const {
  return *impl_->library;
}
std::string GameHost::levelName() {
  auto* gm = scene().FindObjectOfType<game::GameManager>();
  engine::GameObject* root = gm ? gm->levelRoot() : nullptr;
  return root ? root->name() : std::string();
}
void GameHost::SetScreenSize(int width, int height) {
  engine::Input& input = runtime().input();
  // An unchanged size is dropped here, so a caller may pass the size every frame without filling
  // the record.
  if (input.screenWidth() == width && input.screenHeight() == height) return;
  input.SetScreenSize(width, height);
  // The change is made between frames, so it is stamped with the number of the next one.
  impl_->Record({runtime().time().frameCount + 1, "size", static_cast<float>(width),
                 static_cast<float>(height)});
}

void GameHost::RestartLevel() {
  // The template the scene spawned, not the one the save would pick: a saved level past the
  // last one draws a level at random on every load.
  impl_->restartLevel = impl_->library->FindTemplate(levelName());
  impl_->Record({runtime().time().frameCount + 1, "restart", 0, 0});
  runtime().LoadFirstScene();
  // Cleared once the scene is built, so later loads return to the forced level or to the game's
  // own choice.
  impl_->restartLevel = nullptr;
}

const std::vector<RecordedEvent>& GameHost::events() const {
  return impl_->events;
}

// The game-over panel is tested first and wins if both panels are active. Race is what remains
// when neither is, and a scene without a UIManager counts as the menu.
Phase GameHost::phase() {
  auto* ui = scene().FindObjectOfType<game::UIManager>();
  if (!ui) return Phase::Menu;
  if (ui->gameOverPanel && ui->gameOverPanel->activeSelf()) return Phase::GameOver;
  if (ui->menuPanel && ui->menuPanel->activeSelf()) return Phase::Menu;
  return Phase::Race;
}

namespace {
// The button bound to `action` on its panel (the panel may hold others: the menu's settings).
engine::UIButton* FindButton(engine::Scene& scene, const std::string& action) {
  auto* ui = scene.FindObjectOfType<game::UIManager>();
  engine::GameObject* panel = nullptr;
  // Any action other than UIManager.StartGame is looked for on the game-over panel, so a button on
  // another panel needs a case of its own here.
  if (ui) panel = action == "UIManager.StartGame" ? ui->menuPanel.get() : ui->gameOverPanel.get();
  if (!panel) return nullptr;
  std::vector<engine::UIButton*> buttons;
  panel->GetComponentsInChildren(buttons);
  auto found = std::find_if(buttons.begin(), buttons.end(),
                            [&](engine::UIButton* b) { return b->action == action; });
  return found == buttons.end() ? nullptr : *found;
}
}  // namespace

std::optional<std::pair<float, float>> GameHost::ButtonCentre(const std::string& action) {
  engine::UIButton* button = FindButton(scene(), action);
  if (!button) return std::nullopt;
  engine::Input& input = runtime().input();
  auto r = engine::ScreenRectOf(*button, input.screenWidth(), input.screenHeight());
  return std::pair{r.centre.x, r.centre.y};
}

// Advances the game by two frames, one for the press and one for the lift, plus one more if a held
// finger has to come up first. Even a false result may therefore have cost a frame.
bool GameHost::TapButton(const std::string& action) {
  engine::Input& input = runtime().input();
  // A button is clicked only by a tap that starts on it: a finger still held from steering
  // comes up first, where it is.
  if (input.pointerHeld()) {
    input.PointerUp(input.pointerX(), input.pointerY());
    Frame();
  }
  // Looked up only after the frame above, which may have changed the scene and left an earlier
  // pointer stale.
  engine::UIButton* button = FindButton(scene(), action);
  if (!button) return false;
  auto r = engine::ScreenRectOf(*button, input.screenWidth(), input.screenHeight());
  input.PointerDown(r.centre.x, r.centre.y);
  Frame();
  input.PointerUp(r.centre.x, r.centre.y);
  Frame();
  return true;
}

// Totals since the host was created. A caller keeps one from before a race and hands it to Report,
// which takes the differences.
Counters GameHost::Count() const {
  return {impl_->haptics.light, impl_->haptics.heavy, impl_->analytics.started,
          impl_->analytics.finished};
}

json GameHost::Report(int storedBefore, const Counters& before, std::int64_t frames) {
  engine::Scene& scene = this->scene();
  auto* gm = scene.FindObjectOfType<game::GameManager>();
  json j;
  Counters now = Count();
  std::string result = "none";
  // Only a finish reported since the snapshot counts; lastWin alone could still describe an
  // earlier race.
  if (now.finished > before.finished) result = impl_->analytics.lastWin ? "win" : "lose";
  game::PlayerController* player = gm ? gm->player.get() : nullptr;
  j["result"] = result;
  j["place"] = player ? player->place : 0;
  j["frames"] = frames;
  j["seconds"] = static_cast<double>(frames) / 60.0;
  // After a win the manager's number is taken to have moved on already: a 4 is reported as level
  // 3, the one just played.
  j["level"] = gm ? gm->level - (result == "win" ? 1 : 0) : 0;
  j["storedLevel"] = {{"before", storedBefore},
                      {"after", impl_->preferences->GetInt("Level").value_or(0)}};
  j["roadLength"] = gm ? gm->splineWidth : 0.f;
  j["cars"] = scene.FindObjectsOfType<game::Car>(true).size();
  int bots = 0;
  // Dead bots are counted too; only empty slots are left out.
  if (gm && gm->botManager)
    for (auto& b : gm->botManager->bots) bots += b ? 1 : 0;
  j["bots"] = bots;

  json standings = json::array();
  if (auto* board = scene.FindObjectOfType<game::Leaderboard>(true)) {
    auto add = [&](game::PlayerBase* r, bool finished) {
      if (!r) return;
      standings.push_back({{"name", RiderName(*r)},
                           {"kind", r->isPlayer() ? "player" : "bot"},
                           {"place", r->place},
                           {"position", r->position},
                           {"finished", finished},
                           {"alive", r->alive}});
    };
    // Finished riders go in first, and the stable sort keeps them ahead of riders still racing who
    // have the same place.
    for (auto& r : board->finishedPlayers) add(r.get(), true);
    for (auto& r : board->players) add(r.get(), false);
    std::stable_sort(standings.begin(), standings.end(),
                     [](const json& a, const json& b) { return a["place"] < b["place"]; });
  }
  j["standings"] = standings;
  j["sceneObjects"] = scene.objectCount();
  // Without a manager, default stats stand in, so the report keeps the same keys.
  const game::RaceStats stats = gm ? gm->stats : game::RaceStats{};
  auto split = [](const game::RaceStats::Split& s) {
    return json{{"player", s.player}, {"bots", s.bots}};
  };
  // The rider events are the manager's own tallies as they stand, while haptics and analytics are
  // counted from the snapshot: 12 light pulses now and 5 before give 7.
  j["events"] = {
      {"attaches", split(stats.attaches)},
      {"releases", split(stats.releases)},
      {"carHits", split(stats.carHits)},
      {"botKicks", stats.botKicks},
      {"deaths", split(stats.deaths)},
      {"haptics", {{"light", now.light - before.light}, {"heavy", now.heavy - before.heavy}}},
      {"analytics",
       {{"gameStarted", now.started - before.started},
        {"gameFinished", now.finished - before.finished}}}};
  return j;
}

}  // namespace headless
