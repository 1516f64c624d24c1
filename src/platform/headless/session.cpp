#include "platform/headless/session.h"

#include <fstream>
#include <memory>
#include <sstream>

#include "engine/file_services.h"
#include "engine/game_object.h"
#include "engine/runtime.h"
#include "engine/ui_input.h"
#include "game/bots/ai.h"
#include "game/bots/bot_looks.h"
#include "game/bots/bot_manager.h"
#include "game/data/game_content.h"
#include "game/race/game_manager.h"
#include "game/race/leaderboard.h"
#include "game/race/screens.h"
#include "game/riders/player_controller.h"
#include "game/traffic/car.h"
#include "platform/headless/autopilot.h"

namespace headless {

namespace fs = std::filesystem;
using nlohmann::json;

nlohmann::json Recording::ToJson() const {
  json events_ = json::array();
  for (const auto& e : events) events_.push_back({e.frame, e.action, e.x, e.y});
  json j = {{"format", "towline-input"}, {"version", 1}, {"seed", seed}, {"races", races},
            {"seconds", seconds}, {"screen", {screenWidth, screenHeight}}, {"events", events_}};
  if (level) j["level"] = *level;
  if (levelFile) j["levelFile"] = *levelFile;
  return j;
}

std::optional<Recording> Recording::FromJson(const json& j, const std::string& file,
                                             content::Problems& problems) {
  Recording r;
  auto bad = [&](const std::string& path, const std::string& msg) {
    problems.Add(file, path, msg);
    return std::nullopt;
  };
  if (!j.is_object() || j.value("format", "") != "towline-input")
    return bad("", "expected a towline input recording (\"format\": \"towline-input\")");
  if (!j.contains("seed") || !j["seed"].is_number_unsigned()) return bad("/seed", "expected a whole number");
  r.seed = j["seed"].get<std::uint64_t>();
  if (j.contains("level")) {
    if (!j["level"].is_number_integer()) return bad("/level", "expected a whole number");
    r.level = j["level"].get<int>();
  }
  if (j.contains("levelFile")) {
    if (!j["levelFile"].is_string()) return bad("/levelFile", "expected a string");
    r.levelFile = j["levelFile"].get<std::string>();
  }
  if (j.contains("races")) {
    if (!j["races"].is_number_integer() || j["races"].get<int>() < 1) return bad("/races", "expected a whole number of at least 1");
    r.races = j["races"].get<int>();
  }
  if (j.contains("seconds")) {
    if (!j["seconds"].is_number() || j["seconds"].get<double>() <= 0) return bad("/seconds", "expected a positive number");
    r.seconds = j["seconds"].get<float>();
  }
  const json& screen = j.value("screen", json::array({1080, 1920}));
  if (!screen.is_array() || screen.size() != 2 || !screen[0].is_number_integer() || !screen[1].is_number_integer() ||
      screen[0].get<int>() < 1 || screen[1].get<int>() < 1)
    return bad("/screen", "expected [width, height] in pixels");
  r.screenWidth = screen[0].get<int>();
  r.screenHeight = screen[1].get<int>();
  if (!j.contains("events") || !j["events"].is_array()) return bad("/events", "expected an array of events");
  std::int64_t last = 0;
  for (std::size_t i = 0; i < j["events"].size(); ++i) {
    const json& e = j["events"][i];
    std::string path = "/events/" + std::to_string(i);
    if (!e.is_array() || e.size() != 4 || !e[0].is_number_integer() || !e[1].is_string() ||
        !e[2].is_number() || !e[3].is_number())
      return bad(path, "expected [frame, \"down\" | \"drag\" | \"up\", x, y]");
    RecordedEvent ev{e[0].get<std::int64_t>(), e[1].get<std::string>(), e[2].get<float>(), e[3].get<float>()};
    if (ev.action != "down" && ev.action != "drag" && ev.action != "up")
      return bad(path + "/1", "expected \"down\", \"drag\" or \"up\"");
    if (ev.frame < last) return bad(path + "/0", "frames must not go backwards");
    last = ev.frame;
    r.events.push_back(ev);
  }
  return r;
}

namespace {

const char* ActionName(engine::PointerAction a) {
  switch (a) {
    case engine::PointerAction::Down: return "down";
    case engine::PointerAction::Up: return "up";
    default: return "drag";
  }
}

struct Counters {
  int light = 0, heavy = 0, started = 0, finished = 0;
};

class Harness {
 public:
  Harness(const SessionOptions& o, content::Problems& problems) : opt_(o), problems_(problems) {}

  json Run() {
    library_ = game::MakeLibrary();
    library_->LoadAssets(opt_.assetsDir, problems_);
    if (!library_->hasScene())
      problems_.Add((opt_.assetsDir / "scene.json").string(), "", "the main scene is missing");
    engine::TemplateRef forced;
    if (opt_.levelFile) {
      forced = library_->LoadLevelFile(*opt_.levelFile, problems_);
    } else if (opt_.level) {
      const auto& names = library_->levelNames();
      if (*opt_.level < 0 || *opt_.level >= static_cast<int>(names.size())) {
        problems_.Add("--level", "", "expected a level number from 0 to " + std::to_string(names.size() - 1));
      } else {
        forced = library_->FindTemplate(names[static_cast<std::size_t>(*opt_.level)]);
      }
    }
    std::optional<Recording> replay;
    if (opt_.driver == Driver::Replay) replay = LoadRecording();
    if (!problems_.empty()) return nullptr;

    std::unique_ptr<engine::FilePreferences> filePrefs;
    if (opt_.prefsFile) {
      filePrefs = std::make_unique<engine::FilePreferences>(*opt_.prefsFile);
      if (!filePrefs->loadProblem().empty()) warnings_.push_back(filePrefs->loadProblem());
      services_.preferences = filePrefs.get();
    } else {
      services_.preferences = &memoryPrefs_;
      if (opt_.level) memoryPrefs_.SetInt("Level", *opt_.level);
    }
    services_.haptics = &haptics_;
    services_.analytics = &analytics_;
    std::unique_ptr<engine::FileAnalytics> fileAnalytics;
    std::unique_ptr<engine::TeeAnalytics> tee;
    services_.log = &log_;

    engine::Runtime runtime(services_, opt_.seed);
    if (opt_.analyticsFile) {
      fileAnalytics = std::make_unique<engine::FileAnalytics>(
          *opt_.analyticsFile, [&runtime] { return runtime.time().time; });
      tee = std::make_unique<engine::TeeAnalytics>(&analytics_, fileAnalytics.get());
      runtime.services().analytics = tee.get();
    }
    library_->Install(runtime);
    runtime.input().SetScreenSize(opt_.screenWidth, opt_.screenHeight);
    runtime.SetSceneBuilder([this, forced](engine::Scene& scene) {
      library_->BuildScene(scene, [forced](engine::Scene& s) {
        if (!forced) return;
        if (auto* gm = s.FindObjectOfType<game::GameManager>(true)) gm->forceLevel = forced;
      });
    });
    Recording record;
    record.seed = opt_.seed;
    record.level = opt_.level;
    if (opt_.levelFile) record.levelFile = opt_.levelFile->string();
    record.races = opt_.races;
    record.seconds = opt_.seconds;
    record.screenWidth = opt_.screenWidth;
    record.screenHeight = opt_.screenHeight;
    runtime.input().onEvent = [&](const engine::PointerEvent& e) {
      record.events.push_back({runtime.time().frameCount, ActionName(e.action), e.x, e.y});
    };
    runtime.LoadFirstScene();

    std::size_t replayIndex = 0;
    Autopilot autopilot(opt_.seed);
    json races = json::array();
    for (int race = 0; race < opt_.races; ++race) {
      int storedBefore = services_.preferences->GetInt("Level").value_or(0);
      Counters before = Count();
      auto frame = [&] {
        if (replay) {
          std::int64_t next = runtime.time().frameCount + 1;
          while (replayIndex < replay->events.size() && replay->events[replayIndex].frame <= next) {
            const RecordedEvent& e = replay->events[replayIndex++];
            if (e.action == "down") runtime.input().PointerDown(e.x, e.y);
            else if (e.action == "up") runtime.input().PointerUp(e.x, e.y);
            else runtime.input().PointerMove(e.x, e.y);
          }
        }
        if (opt_.beforeFrame) opt_.beforeFrame();
        runtime.Frame(1.f / 60.f);
        if (opt_.afterFrame) opt_.afterFrame();
      };
      // The menu: a moment, then a tap on the start button.
      for (int i = 0; i < 20; ++i) frame();
      std::int64_t startFrame = runtime.time().frameCount;
      if (!replay) TapButton(runtime, "UIManager.StartGame");
      std::int64_t limit = static_cast<std::int64_t>(opt_.seconds * 60.f);
      while (!RaceOver(runtime.scene()) && runtime.time().frameCount - startFrame < limit) {
        if (!replay && opt_.driver == Driver::Autopilot)
          autopilot.Act(Observe(runtime.scene(), opt_.screenWidth, opt_.screenHeight), runtime.input());
        frame();
      }
      // Let the standings settle on their next refresh.
      for (int i = 0; i < 15; ++i) frame();
      races.push_back(Report(runtime, storedBefore, before, runtime.time().frameCount - startFrame));
      if (race + 1 < opt_.races) {
        if (!replay) TapButton(runtime, "UIManager.LoadLevel");
        for (int i = 0; i < 3; ++i) frame();
      }
    }
    if (opt_.recordFile) {
      std::ofstream out(*opt_.recordFile, std::ios::binary | std::ios::trunc);
      if (!out) {
        problems_.Add(opt_.recordFile->string(), "", "cannot be written");
        return nullptr;
      }
      out << record.ToJson().dump() << "\n";
    }
    json result = opt_.races == 1 ? races[0] : json{{"races", races}};
    if (!warnings_.empty()) result["warnings"] = warnings_;
    return result;
  }

 private:
  std::optional<Recording> LoadRecording() {
    std::ifstream in(*opt_.inputFile, std::ios::binary);
    if (!in) {
      problems_.Add(opt_.inputFile->string(), "", "cannot be read");
      return std::nullopt;
    }
    std::stringstream buf;
    buf << in.rdbuf();
    json j;
    try {
      j = json::parse(buf.str());
    } catch (const json::parse_error& e) {
      problems_.Add(opt_.inputFile->string(), "", std::string("is not valid JSON: ") + e.what());
      return std::nullopt;
    }
    auto r = Recording::FromJson(j, opt_.inputFile->string(), problems_);
    if (r && (r->seed != opt_.seed || r->races != opt_.races || r->level != opt_.level))
      warnings_.push_back("the recording was made with other options; replaying with its own");
    return r;
  }

  // Taps (down, then up a frame later) the first visible button bound to `action`.
  void TapButton(engine::Runtime& runtime, const std::string& action) {
    engine::Scene& scene = runtime.scene();
    auto* ui = scene.FindObjectOfType<game::UIManager>();
    engine::GameObject* panel = nullptr;
    if (ui) panel = action == "UIManager.StartGame" ? ui->menuPanel.get() : ui->gameOverPanel.get();
    if (!panel) return;
    auto* button = panel->GetComponentInChildren<engine::UIButton>();
    if (!button) return;
    auto r = engine::ScreenRectOf(*button, opt_.screenWidth, opt_.screenHeight);
    runtime.input().PointerDown(r.centre.x, r.centre.y);
    runtime.Frame(1.f / 60.f);
    runtime.input().PointerUp(r.centre.x, r.centre.y);
    runtime.Frame(1.f / 60.f);
  }

  static bool RaceOver(engine::Scene& scene) {
    auto* ui = scene.FindObjectOfType<game::UIManager>();
    return ui && ui->gameOverPanel && ui->gameOverPanel->activeSelf();
  }

  Counters Count() const {
    Counters c;
    c.light = haptics_.Count(engine::HapticType::LightImpact);
    c.heavy = haptics_.Count(engine::HapticType::HeavyImpact);
    for (const auto& r : analytics_.reports) (r.event == "game_started" ? c.started : c.finished)++;
    return c;
  }

  json Report(engine::Runtime& runtime, int storedBefore, const Counters& before, std::int64_t frames) {
    engine::Scene& scene = runtime.scene();
    auto* gm = scene.FindObjectOfType<game::GameManager>();
    json j;
    std::string result = "none";
    Counters reported = Count();
    if (reported.finished > before.finished)
      for (auto it = analytics_.reports.rbegin(); it != analytics_.reports.rend(); ++it)
        if (it->event == "game_finished") {
          result = it->win ? "win" : "lose";
          break;
        }
    game::PlayerController* player = gm ? gm->player.get() : nullptr;
    j["result"] = result;
    j["place"] = player ? player->place : 0;
    j["frames"] = frames;
    j["seconds"] = static_cast<double>(frames) / 60.0;
    j["level"] = gm ? gm->level - (result == "win" ? 1 : 0) : 0;
    j["storedLevel"] = {{"before", storedBefore},
                        {"after", services_.preferences->GetInt("Level").value_or(0)}};
    j["roadLength"] = gm ? gm->splineWidth : 0.f;
    j["cars"] = scene.FindObjectsOfType<game::Car>(true).size();
    int bots = 0;
    if (gm && gm->botManager)
      for (auto& b : gm->botManager->bots) bots += b ? 1 : 0;
    j["bots"] = bots;

    json standings = json::array();
    if (auto* board = scene.FindObjectOfType<game::Leaderboard>(true)) {
      auto add = [&](game::PlayerBase* r, bool finished) {
        if (!r) return;
        std::string name = "YOU";
        if (!r->isPlayer()) {
          auto* tag = r->gameObject().GetComponentInChildren<game::BotNameDisplay>(true);
          name = tag && tag->playerName ? tag->playerName->text : r->gameObject().name();
        }
        standings.push_back({{"name", name}, {"kind", r->isPlayer() ? "player" : "bot"},
                             {"place", r->place}, {"position", r->position},
                             {"finished", finished}, {"alive", r->alive}});
      };
      for (auto& r : board->finishedPlayers) add(r.get(), true);
      for (auto& r : board->players) add(r.get(), false);
      std::stable_sort(standings.begin(), standings.end(),
                       [](const json& a, const json& b) { return a["place"] < b["place"]; });
    }
    j["standings"] = standings;
    j["sceneObjects"] = scene.objectCount();
    Counters now = Count();
    const game::RaceStats stats = gm ? gm->stats : game::RaceStats{};
    auto split = [](const game::RaceStats::Split& s) {
      return json{{"player", s.player}, {"bots", s.bots}};
    };
    j["events"] = {{"attaches", split(stats.attaches)},
                   {"releases", split(stats.releases)},
                   {"carHits", split(stats.carHits)},
                   {"botKicks", stats.botKicks},
                   {"deaths", split(stats.deaths)},
                   {"haptics", {{"light", now.light - before.light}, {"heavy", now.heavy - before.heavy}}},
                   {"analytics", {{"gameStarted", now.started - before.started},
                                  {"gameFinished", now.finished - before.finished}}}};
    return j;
  }

  const SessionOptions& opt_;
  content::Problems& problems_;
  std::unique_ptr<content::Library> library_;
  engine::Services services_;
  engine::RecordingHaptics haptics_;
  engine::RecordingAnalytics analytics_;
  engine::MemoryPreferences memoryPrefs_;
  engine::RecordingLog log_;
  std::vector<std::string> warnings_;
};

}  // namespace

json RunSession(const SessionOptions& options, content::Problems& problems) {
  SessionOptions o = options;
  if (o.driver == Driver::Replay && o.inputFile) {
    // The recording's own options decide the race; read them first.
    std::ifstream in(*o.inputFile, std::ios::binary);
    std::stringstream buf;
    if (in) buf << in.rdbuf();
    try {
      json j = json::parse(buf.str());
      content::Problems scratch;
      if (auto r = Recording::FromJson(j, o.inputFile->string(), scratch)) {
        o.seed = r->seed;
        o.level = r->level;
        if (r->levelFile) o.levelFile = fs::path(*r->levelFile);
        o.races = r->races;
        o.seconds = r->seconds;
        o.screenWidth = r->screenWidth;
        o.screenHeight = r->screenHeight;
      }
    } catch (const json::parse_error&) {
      // Reported with its path by the harness.
    }
  }
  Harness h(o, problems);
  return h.Run();
}

std::string FormatTable(const json& race) {
  std::ostringstream s;
  s << "Result: " << race.value("result", "none") << ", place " << race.value("place", 0) << " of "
    << race["standings"].size() << ", " << race.value("seconds", 0.0) << " s, road "
    << static_cast<int>(race.value("roadLength", 0.0)) << " units\n";
  s << "  #  rider               kind    progress  state\n";
  for (const json& r : race["standings"]) {
    char line[160];
    std::string state = r.value("finished", false) ? "finished" : (r.value("alive", true) ? "racing" : "out");
    std::snprintf(line, sizeof line, "%3d  %-18s  %-6s  %7.1f%%  %s\n", r.value("place", 0),
                  r.value("name", "").c_str(), r.value("kind", "").c_str(),
                  r.value("position", 0.0) * 100.0, state.c_str());
    s << line;
  }
  return s.str();
}

}  // namespace headless
