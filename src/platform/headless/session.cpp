#include "platform/headless/session.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "content/library.h"
#include "engine/file_services.h"
#include "engine/runtime.h"
#include "platform/headless/autopilot.h"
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
      filePrefs = std::make_unique<engine::FilePreferences>(*opt_.prefsFile);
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
        problems_.Add(opt_.recordFile->string(), "", problem);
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

    std::size_t replayIndex = 0;
    Autopilot autopilot(opt_.seed, opt_.skill);
    json races = json::array();
    bool stopped = false;
    for (int race = 0; race < opt_.races && !stopped; ++race) {
      // The level this race plays, as data: a replay on changed data would be another race.
      std::string level = host->levelName();
      std::string hash = HashText(host->library().DataHash(level));
      if (opt_.recordFile) writer.AddLevelHash(hash);
      if (replay && static_cast<std::size_t>(race) < replay->levelHashes.size() &&
          replay->levelHashes[static_cast<std::size_t>(race)] != hash) {
        problems_.Add(opt_.inputFile->string(), "/levelHashes/" + std::to_string(race),
                      "the level \"" + level + "\" has changed since this recording was made " +
                          "(recorded " + replay->levelHashes[static_cast<std::size_t>(race)] +
                          ", now " + hash + "); a replay would not be the same race");
        return nullptr;
      }
      int storedBefore = host->preferences().GetInt("Level").value_or(0);
      int savesBefore = filePrefs ? filePrefs->saves() : 0;
      int failedBefore = filePrefs ? filePrefs->failedSaves() : 0;
      Counters before = host->Count();
      autopilot.NewRace();
      auto frame = [&] {
        if (stopped) return;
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
            else
              runtime.input().PointerMove(e.x, e.y);
          }
        }
        if (opt_.beforeFrame) opt_.beforeFrame();
        host->Frame();
        if (opt_.afterFrame) opt_.afterFrame();
        if (opt_.watch && !opt_.watch(*host)) stopped = true;
      };
      // A replay steps the frames of a tap and lets the recorded events press the button.
      auto tap = [&](const char* action) {
        if (stopped) return;
        if (replay) {
          if (runtime.input().pointerHeld()) frame();  // the run lifted the finger first
          for (int i = host->TapFrames(action); i > 0; --i) frame();
        } else {
          host->TapButton(action);
        }
      };
      // The menu: a moment, then a tap on the start button.
      if (static_cast<std::size_t>(race) < opt_.raceStarts.size()) {
        while (!stopped && runtime.time().frameCount < opt_.raceStarts[race]) frame();
      } else {
        for (int i = 0; i < kMenuFrames; ++i) frame();
      }
      std::int64_t startFrame = runtime.time().frameCount;
      tap("UIManager.StartGame");
      std::int64_t limit = static_cast<std::int64_t>(opt_.seconds * 60.f);
      json timeline = json::array();
      std::int64_t sampled = 0;
      auto sample = [&] {
        std::int64_t at = runtime.time().frameCount - startFrame;
        if (at == sampled) return;
        sampled = at;
        timeline.push_back(TimelineEntry(runtime.scene(), static_cast<double>(at) / 60.0));
      };
      while (!stopped && host->phase() != Phase::GameOver &&
             runtime.time().frameCount - startFrame < limit) {
        if (!replay && opt_.driver == Driver::Autopilot)
          autopilot.Drive(runtime.scene(), opt_.screenWidth, opt_.screenHeight, runtime.input());
        frame();
        if (opt_.timeline && (runtime.time().frameCount - startFrame) % 60 == 0) sample();
      }
      if (opt_.timeline) sample();  // the race's last frame
      // Let the standings settle on their next refresh.
      for (int i = 0; i < 15; ++i) frame();
      json report = host->Report(storedBefore, before, runtime.time().frameCount - startFrame);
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
      if (race + 1 < opt_.races && !stopped) {
        tap("UIManager.LoadLevel");
        for (int i = 0; i < 3; ++i) frame();
      }
    }
    if (opt_.recordFile) {
      std::string problem = writer.Close();
      if (!problem.empty()) {
        problems_.Add(opt_.recordFile->string(), "", problem);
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
