/*
 * Plays a whole session without a window and returns its result as JSON. RunSession settles the
 * options, taking them from the recording when one is replayed, and Harness does the rest: it
 * opens the services and the recording, creates the host, and steps it with a RaceDriver until the
 * races are done. Each turn of the loop feeds recorded events, lets the driver add its own input,
 * steps one frame and then acts on the driver's event. Failures add to the problem list and give a
 * null result, while warnings travel inside the result. FormatTable turns one race's report into
 * text.
 */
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

// Keeps references to the options, the recording and the problem list, so all three must outlive
// it. Built for one Run: the reports, warnings and replay position are not reset.
class Harness {
 public:
  Harness(const SessionOptions& o, const std::optional<Recording>& replay,
          content::Problems& problems)
      : opt_(o), replay_(replay), problems_(problems) {}

  json Run() {
    OpenServices();
    // The recording is opened first because the host's event hook writes to writer_.
    if (!OpenRecording() || !CreateHost()) return nullptr;
    engine::Runtime& runtime = host_->runtime();
    autopilot::Autopilot pilot(opt_.seed, opt_.skill);
    RaceDriverOptions d;
    d.tapsButtons = !replay_;  // a replay's own events press the buttons
    d.raceStarts = opt_.raceStarts;
    // Seconds become fixed steps of 1/60 s: 300 seconds are 18000 frames.
    d.frameLimit = static_cast<std::int64_t>(opt_.seconds * 60.f);
    d.races = opt_.races;
    if (!replay_ && opt_.driver == Driver::Autopilot) d.pilot = &pilot;
    RaceDriver driver(*host_, d);
    // The driver took the first race's tallies in its constructor and sends no RaceBegun for it,
    // so the first race is begun by hand.
    if (!BeginRace(driver)) return nullptr;
    while (!driver.done()) {
      // Runs before the stage is read and before BeforeFrame, since a recorded restart can move
      // the driver back to the menu.
      if (!FeedReplay(driver)) return nullptr;
      if (driver.done()) break;  // the recording ended on a restart
      // Read before the step, because AfterFrame may leave the race stage and the race's last
      // frame must still be sampled.
      bool raceFrame = driver.stage() == RaceDriver::Stage::Race;
      driver.BeforeFrame();
      if (opt_.beforeFrame) opt_.beforeFrame();
      host_->Frame();
      if (opt_.afterFrame) opt_.afterFrame();
      RaceDriver::Event event = driver.AfterFrame();
      // A false from watch ends the session early but still goes through Finish, so the recording
      // is closed and put in place.
      if (opt_.watch && !opt_.watch(*host_, driver)) break;
      if (opt_.timeline && raceFrame) {
        std::int64_t at = runtime.time().frameCount - driver.raceStart();
        // One sample per second of race time. A race that ends on frame 120 asks for that sample
        // twice, and Sample drops the second.
        if (at % 60 == 0) Sample(at);
        if (driver.stage() != RaceDriver::Stage::Race) Sample(at);  // the race's last frame
      }
      if (event == RaceDriver::Event::RaceBegun && !BeginRace(driver)) return nullptr;
      if (event == RaceDriver::Event::RaceReported) TakeReport(driver.report());
    }
    return Finish();
  }

 private:
  // The saved progress and the analytics file, when asked for.
  void OpenServices() {
    if (opt_.prefsFile) {
      filePrefs_ =
          std::make_unique<engine::FilePreferences>(*opt_.prefsFile, game::PreferenceKeys());
      // A load problem is only a warning: the session goes on with this preferences object.
      if (!filePrefs_->loadProblem().empty()) Warn(filePrefs_->loadProblem());
    }
    if (opt_.analyticsFile)
      fileAnalytics_ = std::make_unique<engine::FileAnalytics>(
          *opt_.analyticsFile, [this] { return host_ ? host_->runtime().time().time : 0.0; });
  }

  // The recording is written as the session goes; it is in place once the session ends well.
  bool OpenRecording() {
    if (!opt_.recordFile) return true;
    Recording head;
    head.seed = opt_.seed;
    head.level = opt_.level;
    if (opt_.levelFile) head.levelFile = opt_.levelFile->string();
    head.races = opt_.races;
    head.seconds = opt_.seconds;
    head.screenWidth = opt_.screenWidth;
    head.screenHeight = opt_.screenHeight;
    std::string problem = writer_.Open(*opt_.recordFile, head);
    if (problem.empty()) return true;
    problems_.Add("--record", "", problem);
    return false;
  }

  bool CreateHost() {
    HostOptions h;
    h.seed = opt_.seed;
    h.level = opt_.level;
    h.levelFile = opt_.levelFile;
    h.progress = opt_.progress;
    h.assetsDir = opt_.assetsDir;
    h.preferences = filePrefs_.get();
    h.analytics = fileAnalytics_.get();
    h.screenWidth = opt_.screenWidth;
    h.screenHeight = opt_.screenHeight;
    // The host passes each applied event straight to the writer, so they are not collected in
    // memory.
    if (opt_.recordFile) h.onEvent = [this](const RecordedEvent& e) { writer_.Add(e); };
    if (replay_) {
      // Makes a message about a level out of range point into the recording rather than at the
      // command line.
      h.levelFileName = opt_.inputFile->string();
      h.levelPath = "/level";
    }
    host_ = GameHost::Create(h, problems_);
    // A host that was created is still refused if there is a problem in the list.
    if (!problems_.empty() || !host_) return false;
    if (replay_ && replay_->version < 2)
      Warn(opt_.inputFile->string() +
           ": recorded before level hashes were kept; the level it was made on is not checked");
    return true;
  }

  // A replay's events for the next frame, as the recorded run gave them; false when the
  // recording asks for what the run cannot have done.
  bool FeedReplay(RaceDriver& driver) {
    if (!replay_) return true;
    engine::Input& input = host_->runtime().input();
    // Events carry the number of the frame they were applied in, so the one about to be stepped is
    // the current count plus one. After frame 41, events stamped 42 are due.
    std::int64_t next = host_->runtime().time().frameCount + 1;
    while (replayIndex_ < replay_->events.size() && replay_->events[replayIndex_].frame <= next) {
      const RecordedEvent& e = replay_->events[replayIndex_++];
      if (e.action == "restart") {
        if (driver.Restart() == RaceDriver::Event::None) {
          problems_.Add(opt_.inputFile->string(), "/events/" + std::to_string(replayIndex_ - 1),
                        "a restart at frame " + std::to_string(e.frame) +
                            ", where no race is under way; the recording does not fit this race");
          return false;
        }
        // The report must be taken before BeginRace, which clears the timeline and the save counts
        // that it uses.
        TakeReport(driver.report());
        if (driver.done()) return true;
        // Restart has already taken the next race's tallies but gives no RaceBegun, so the hash
        // check and the reset happen here.
        if (!BeginRace(driver)) return false;
      } else if (e.action == "size")
        host_->SetScreenSize(static_cast<int>(e.x), static_cast<int>(e.y));
      else if (e.action == "down")
        input.PointerDown(e.x, e.y);
      else if (e.action == "up")
        input.PointerUp(e.x, e.y);
      else if (e.action == "cancel")
        input.PointerCancel(e.x, e.y);
      else
        input.PointerMove(e.x, e.y);
    }
    return true;
  }

  // A race's tallies are taken: its level hash is recorded, or checked against the recording's.
  bool BeginRace(const RaceDriver& driver) {
    if (opt_.recordFile) writer_.AddLevelHash(driver.levelHash());
    // A race beyond the end of the recorded hashes is played unchecked.
    std::size_t race = static_cast<std::size_t>(driver.race());
    if (replay_ && race < replay_->levelHashes.size() &&
        replay_->levelHashes[race] != driver.levelHash()) {
      problems_.Add(opt_.inputFile->string(), "/levelHashes/" + std::to_string(race),
                    "the level \"" + host_->levelName() +
                        "\" has changed since this recording was made (recorded " +
                        replay_->levelHashes[race] + ", now " + driver.levelHash() +
                        "); a replay would not be the same race");
      return false;
    }
    savesBefore_ = filePrefs_ ? filePrefs_->saves() : 0;
    failedBefore_ = filePrefs_ ? filePrefs_->failedSaves() : 0;
    // TakeReport moved the old array away, so each race needs a new one.
    timeline_ = json::array();
    sampled_ = 0;
    return true;
  }

  // Every rider, `at` frames into the race (--timeline); once per frame.
  void Sample(std::int64_t at) {
    if (at == sampled_) return;
    sampled_ = at;
    // Frames become seconds: 90 frames into the race is 1.5.
    timeline_.push_back(TimelineEntry(host_->runtime().scene(), static_cast<double>(at) / 60.0));
  }

  void TakeReport(json report) {
    if (opt_.timeline) report["timeline"] = std::move(timeline_);
    // "saved" appears only if the save count rose since the race began, and it is true only if no
    // save failed in that time.
    if (filePrefs_ && filePrefs_->saves() > savesBefore_) {
      bool saved = filePrefs_->failedSaves() == failedBefore_;
      report["saved"] = saved;
      if (!saved) Warn(opt_.prefsFile->string() + ": " + filePrefs_->saveProblem());
    }
    // Long sessions hand each race over instead of keeping it.
    if (opt_.onRace)
      opt_.onRace(report);
    else
      races_.push_back(std::move(report));
  }

  json Finish() {
    if (opt_.recordFile) {
      std::string problem = writer_.Close();
      if (!problem.empty()) {
        problems_.Add("--record", "", problem);
        return nullptr;
      }
    }
    // The shape depends on the count: one race is returned as it is, none or several go under
    // "races", and with onRace the object holds at most the warnings.
    json result = opt_.onRace          ? json::object()
                  : races_.size() == 1 ? races_[0]
                                       : json{{"races", races_}};
    if (!warnings_.empty()) result["warnings"] = warnings_;
    return result;
  }

  // Each distinct warning once, however many races repeat it.
  void Warn(const std::string& text) {
    if (std::find(warnings_.begin(), warnings_.end(), text) == warnings_.end())
      warnings_.push_back(text);
  }

  const SessionOptions& opt_;
  const std::optional<Recording>& replay_;
  content::Problems& problems_;
  std::vector<std::string> warnings_;
  // The host holds the services and the writer: it goes first.
  std::unique_ptr<engine::FilePreferences> filePrefs_;
  std::unique_ptr<engine::FileAnalytics> fileAnalytics_;
  RecordingWriter writer_;
  // Members are destroyed in reverse order of declaration, so standing below the services and the
  // writer makes the host go before them.
  std::unique_ptr<GameHost> host_;
  std::size_t replayIndex_ = 0;
  json races_ = json::array();
  int savesBefore_ = 0, failedBefore_ = 0;
  json timeline_ = json::array();
  std::int64_t sampled_ = 0;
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
    // Cleared first, so that a level file from the caller's options does not survive when the
    // recording names none.
    o.levelFile.reset();
    if (replay->levelFile) o.levelFile = fs::path(*replay->levelFile);
    o.races = replay->races;
    o.seconds = replay->seconds;
    o.screenWidth = replay->screenWidth;
    o.screenHeight = replay->screenHeight;
    o.progress = replay->progress;
    o.raceStarts = replay->raceStarts;
  }
  // Both arguments are locals of this function, which last until Run returns.
  Harness h(o, replay, problems);
  return h.Run();
}

// The report must contain "standings", since a const JSON object cannot be indexed by a key it
// lacks. The other values fall back to defaults.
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
    // The position is a fraction of the road, so 0.5 prints as 50.0%. Widths are minimums: a
    // longer name pushes its row to the right, and snprintf cuts a row at 159 characters.
    std::snprintf(line, sizeof line, "%3d  %-18s  %-6s  %7.1f%%  %s\n", r.value("place", 0),
                  r.value("name", "").c_str(), r.value("kind", "").c_str(),
                  r.value("position", 0.0) * 100.0, state.c_str());
    s << line;
  }
  return s.str();
}

}  // namespace headless
