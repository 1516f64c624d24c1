#include "platform/headless/session.h"

#include <fstream>
#include <memory>
#include <sstream>

#include "engine/file_services.h"
#include "engine/runtime.h"
#include "platform/headless/autopilot.h"

namespace headless {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

class Harness {
 public:
  Harness(const SessionOptions& o, content::Problems& problems) : opt_(o), problems_(problems) {}

  json Run() {
    std::optional<Recording> replay;
    if (opt_.driver == Driver::Replay) replay = LoadRecording();
    std::unique_ptr<engine::FilePreferences> filePrefs;
    if (opt_.prefsFile) {
      filePrefs = std::make_unique<engine::FilePreferences>(*opt_.prefsFile);
      if (!filePrefs->loadProblem().empty()) warnings_.push_back(filePrefs->loadProblem());
    }
    std::unique_ptr<engine::FileAnalytics> fileAnalytics;
    GameHost* hostSeen = nullptr;
    if (opt_.analyticsFile)
      fileAnalytics = std::make_unique<engine::FileAnalytics>(*opt_.analyticsFile, [&hostSeen] {
        return hostSeen ? hostSeen->runtime().time().time : 0.0;
      });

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
    h.recordEvents = opt_.recordFile.has_value();
    content::Problems hostProblems;
    auto host = GameHost::Create(h, hostProblems);
    // Data problems first, then the recording's.
    content::Problems recordingProblems = problems_;
    problems_ = hostProblems;
    problems_.Append(recordingProblems);
    if (!problems_.empty() || !host) return nullptr;
    hostSeen = host.get();
    engine::Runtime& runtime = host->runtime();

    std::size_t replayIndex = 0;
    Autopilot autopilot(opt_.seed, opt_.skill);
    json races = json::array();
    bool stopped = false;
    for (int race = 0; race < opt_.races && !stopped; ++race) {
      int storedBefore = host->preferences().GetInt("Level").value_or(0);
      Counters before = host->Count();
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
      // The menu: a moment, then a tap on the start button.
      if (static_cast<std::size_t>(race) < opt_.raceStarts.size()) {
        while (!stopped && runtime.time().frameCount < opt_.raceStarts[race]) frame();
      } else {
        for (int i = 0; i < kMenuFrames; ++i) frame();
      }
      std::int64_t startFrame = runtime.time().frameCount;
      if (!replay && !stopped) host->TapButton("UIManager.StartGame");
      std::int64_t limit = static_cast<std::int64_t>(opt_.seconds * 60.f);
      while (!stopped && host->phase() != Phase::GameOver &&
             runtime.time().frameCount - startFrame < limit) {
        if (!replay && opt_.driver == Driver::Autopilot)
          autopilot.Act(Observe(runtime.scene(), opt_.screenWidth, opt_.screenHeight),
                        runtime.input());
        frame();
      }
      // Let the standings settle on their next refresh.
      for (int i = 0; i < 15; ++i) frame();
      races.push_back(host->Report(storedBefore, before, runtime.time().frameCount - startFrame));
      if (race + 1 < opt_.races && !stopped) {
        if (!replay) host->TapButton("UIManager.LoadLevel");
        for (int i = 0; i < 3; ++i) frame();
      }
    }
    if (opt_.recordFile) {
      Recording record;
      record.seed = opt_.seed;
      record.level = opt_.level;
      if (opt_.levelFile) record.levelFile = opt_.levelFile->string();
      record.races = opt_.races;
      record.seconds = opt_.seconds;
      record.screenWidth = opt_.screenWidth;
      record.screenHeight = opt_.screenHeight;
      record.events = host->events();
      std::ofstream out(*opt_.recordFile, std::ios::binary | std::ios::trunc);
      if (!out) {
        problems_.Add(opt_.recordFile->string(), "", "cannot be written");
        return nullptr;
      }
      out << record.ToJson().dump() << "\n";
    }
    json result = races.size() == 1 ? races[0] : json{{"races", races}};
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

  const SessionOptions& opt_;
  content::Problems& problems_;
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
        o.progress = r->progress;
        o.raceStarts = r->raceStarts;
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
