#include "platform/headless/session.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "autopilot/autopilot.h"
#include "content/library.h"
#include "engine/file_services.h"
#include "engine/runtime.h"
#include "game/race/settings.h"
#include "platform/headless/race_driver.h"
#include "platform/headless/timeline.h"

namespace headless {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

class Harness {
 public:
  Harness(const SessionOptions& o, const std::optional<Recording>& replay,
          content::Problems& problems)
      : opt_(o), replay_(replay), problems_(problems) {}

  json Run() {
    const std::optional<Recording>& replay = replay_;
    std::unique_ptr<engine::FilePreferences> filePrefs;
    if (opt_.prefsFile) {
      filePrefs = std::make_unique<engine::FilePreferences>(*opt_.prefsFile, game::PreferenceKeys());
      if (!filePrefs->loadProblem().empty()) Warn(filePrefs->loadProblem());
    }
    std::unique_ptr<engine::FileAnalytics> fileAnalytics;
    GameHost* hostSeen = nullptr;
    if (opt_.analyticsFile)
      fileAnalytics = std::make_unique<engine::FileAnalytics>(*opt_.analyticsFile, [&hostSeen] {
        return hostSeen ? hostSeen->runtime().time().time : 0.0;
      });
    // The recording is written as the session goes; it is in place once the session ends well.
    RecordingWriter writer;
    if (opt_.recordFile) {
      Recording head;
      head.seed = opt_.seed;
      head.level = opt_.level;
      if (opt_.levelFile) head.levelFile = opt_.levelFile->string();
      head.races = opt_.races;
      head.seconds = opt_.seconds;
      head.screenWidth = opt_.screenWidth;
      head.screenHeight = opt_.screenHeight;
      std::string problem = writer.Open(*opt_.recordFile, head);
      if (!problem.empty()) {
        problems_.Add("--record", "", problem);
        return nullptr;
      }
    }

    HostOptions h;
    h.seed = opt_.seed;
    h.level = opt_.level;
    h.levelFile = opt_.levelFile;
    h.progress = opt_.progress;
    h.assetsDir = opt_.assetsDir;
    h.preferences = filePrefs.get();
    h.analytics = fileAnalytics.get();
    h.screenWidth = opt_.screenWidth;
    h.screenHeight = opt_.screenHeight;
    if (opt_.recordFile) h.onEvent = [&writer](const RecordedEvent& e) { writer.Add(e); };
    if (replay) {
      h.levelFileName = opt_.inputFile->string();
      h.levelPath = "/level";
    }
    auto host = GameHost::Create(h, problems_);
    if (!problems_.empty() || !host) return nullptr;
    hostSeen = host.get();
    engine::Runtime& runtime = host->runtime();
    if (replay && replay->version < 2)
      Warn(opt_.inputFile->string() +
           ": recorded before level hashes were kept; the level it was made on is not checked");

    autopilot::Autopilot pilot(opt_.seed, opt_.skill);
    RaceDriverOptions d;
    d.tapsButtons = !replay;  // a replay's own events press the buttons
    d.raceStarts = opt_.raceStarts;
    d.frameLimit = static_cast<std::int64_t>(opt_.seconds * 60.f);
    d.races = opt_.races;
    if (!replay && opt_.driver == Driver::Autopilot) d.pilot = &pilot;
    RaceDriver driver(*host, d);
    std::size_t replayIndex = 0;
    json races = json::array();
    int savesBefore = 0, failedBefore = 0;
    // Every rider once a second of the race and on its last frame (--timeline).
    json timeline = json::array();
    std::int64_t sampled = 0;
    auto sample = [&] {
      std::int64_t at = runtime.time().frameCount - driver.raceStart();
      if (at == sampled) return;
      sampled = at;
      timeline.push_back(TimelineEntry(runtime.scene(), static_cast<double>(at) / 60.0));
    };
    auto beginRace = [&] {
      if (opt_.recordFile) writer.AddLevelHash(driver.levelHash());
      std::size_t race = static_cast<std::size_t>(driver.race());
      if (replay && race < replay->levelHashes.size() &&
          replay->levelHashes[race] != driver.levelHash()) {
        problems_.Add(opt_.inputFile->string(), "/levelHashes/" + std::to_string(race),
                      "the level \"" + host->levelName() +
                          "\" has changed since this recording was made (recorded " +
                          replay->levelHashes[race] + ", now " + driver.levelHash() +
                          "); a replay would not be the same race");
        return false;
      }
      savesBefore = filePrefs ? filePrefs->saves() : 0;
      failedBefore = filePrefs ? filePrefs->failedSaves() : 0;
      timeline = json::array();
      sampled = 0;
      return true;
    };
    if (!beginRace()) return nullptr;
    while (!driver.done()) {
      if (replay) {
        std::int64_t next = runtime.time().frameCount + 1;
        while (replayIndex < replay->events.size() && replay->events[replayIndex].frame <= next) {
          const RecordedEvent& e = replay->events[replayIndex++];
          if (e.action == "size")
            host->SetScreenSize(static_cast<int>(e.x), static_cast<int>(e.y));
          else if (e.action == "down")
            runtime.input().PointerDown(e.x, e.y);
          else if (e.action == "up")
            runtime.input().PointerUp(e.x, e.y);
          else if (e.action == "cancel")
            runtime.input().PointerCancel(e.x, e.y);
          else
            runtime.input().PointerMove(e.x, e.y);
        }
      }
      bool raceFrame = driver.stage() == RaceDriver::Stage::Race;
      driver.BeforeFrame();
      if (opt_.beforeFrame) opt_.beforeFrame();
      host->Frame();
      if (opt_.afterFrame) opt_.afterFrame();
      RaceDriver::Event event = driver.AfterFrame();
      if (opt_.watch && !opt_.watch(*host, driver)) break;
      if (opt_.timeline && raceFrame) {
        if ((runtime.time().frameCount - driver.raceStart()) % 60 == 0) sample();
        if (driver.stage() != RaceDriver::Stage::Race) sample();  // the race's last frame
      }
      if (event == RaceDriver::Event::RaceBegun && !beginRace()) return nullptr;
      if (event != RaceDriver::Event::RaceReported) continue;
      json report = driver.report();
      if (opt_.timeline) report["timeline"] = std::move(timeline);
      if (filePrefs && filePrefs->saves() > savesBefore) {
        bool saved = filePrefs->failedSaves() == failedBefore;
        report["saved"] = saved;
        if (!saved) Warn(opt_.prefsFile->string() + ": " + filePrefs->saveProblem());
      }
      // Long sessions hand each race over instead of keeping it.
      if (opt_.onRace)
        opt_.onRace(report);
      else
        races.push_back(std::move(report));
    }
    if (opt_.recordFile) {
      std::string problem = writer.Close();
      if (!problem.empty()) {
        problems_.Add("--record", "", problem);
        return nullptr;
      }
    }
    json result = opt_.onRace         ? json::object()
                  : races.size() == 1 ? races[0]
                                      : json{{"races", races}};
    if (!warnings_.empty()) result["warnings"] = warnings_;
    return result;
  }

 private:
  // Each distinct warning once, however many races repeat it.
  void Warn(const std::string& text) {
    if (std::find(warnings_.begin(), warnings_.end(), text) == warnings_.end())
      warnings_.push_back(text);
  }

  const SessionOptions& opt_;
  const std::optional<Recording>& replay_;
  content::Problems& problems_;
  std::vector<std::string> warnings_;
};

}  // namespace

json RunSession(const SessionOptions& options, content::Problems& problems) {
  SessionOptions o = options;
  std::optional<Recording> replay;
  if (o.driver == Driver::Replay) {
    if (!o.inputFile) {
      problems.Add("--input", "", "expected a recording to replay");
      return nullptr;
    }
    // The recording's own options decide the race.
    replay = Recording::Load(*o.inputFile, problems);
    if (!replay) return nullptr;
    o.seed = replay->seed;
    o.level = replay->level;
    o.levelFile.reset();
    if (replay->levelFile) o.levelFile = fs::path(*replay->levelFile);
    o.races = replay->races;
    o.seconds = replay->seconds;
    o.screenWidth = replay->screenWidth;
    o.screenHeight = replay->screenHeight;
    o.progress = replay->progress;
    o.raceStarts = replay->raceStarts;
  }
  Harness h(o, replay, problems);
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
    std::string state =
        r.value("finished", false) ? "finished" : (r.value("alive", true) ? "racing" : "out");
    std::snprintf(line, sizeof line, "%3d  %-18s  %-6s  %7.1f%%  %s\n", r.value("place", 0),
                  r.value("name", "").c_str(), r.value("kind", "").c_str(),
                  r.value("position", 0.0) * 100.0, state.c_str());
    s << line;
  }
  return s.str();
}

}  // namespace headless
