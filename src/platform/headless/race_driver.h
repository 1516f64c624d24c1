#pragma once
// A race as every host plays it: the menu's frames before the start tap, the tap, the race, the
// frames that let the standings settle, the report, the continue tap and the reload frames, and
// the tallies a report is measured against. The host steps the game and feeds it input (a
// person's pointer, a recording); the driver says what each frame is for, taps the buttons
// itself when nobody else does and lets the autopilot steer. So `sim`, `shot`, the window and
// the browser page count a race's frames alike, and a recording made in one replays in another.
// A restart (the pause panel's RESTART, or its recorded event) gives the race under way up: it
// is reported as it stands, and its level is played again as the next race, from the menu.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/headless/game_host.h"

namespace autopilot {
class Autopilot;
}

namespace headless {

// Frames of the menu before the start tap; a race's frames and seconds count from there.
inline constexpr int kMenuFrames = 20;
// Frames after the game-over panel shows before the report: the standings settle on their next
// refresh.
inline constexpr int kSettleFrames = 15;
// Frames after the continue tap (the reload happens in them) before the next race's tallies.
inline constexpr int kReloadFrames = 3;

struct RaceDriverOptions {
  // The driver taps start and continue itself (the autopilot, an idle rider); otherwise the
  // input the host feeds does (a person, a recording) and the driver only counts the tap's
  // frames.
  bool tapsButtons = true;
  // Without a recorded start: the clock starts kMenuFrames after the menu shows rather than
  // after the tallies (a person may stay on the game-over panel as long as they like).
  bool clockWaitsForMenu = false;
  // The frames a recording's races started their clocks at; the others start as above.
  std::vector<std::int64_t> raceStarts;
  // A race still going this many frames after its clock started is reported as it stands.
  std::int64_t frameLimit = std::numeric_limits<std::int64_t>::max();
  // Races to play, a restarted one included; the continue tap follows each one but the last.
  int races = std::numeric_limits<int>::max();
  // Steers during the race when set (not owned).
  autopilot::Autopilot* pilot = nullptr;
};

class RaceDriver {
 public:
  enum class Stage { Menu, StartTap, Race, Settle, ContinueTap, Reload, Done };
  // RaceRestarted: report() holds the race given up (its "result" is "restart") and, unless the
  // driver is done, the next race's tallies have been taken on the reloaded level.
  enum class Event { None, RaceBegun, RaceReported, RaceRestarted };

  // Takes the first race's tallies at once: the host has not stepped a frame of it yet.
  RaceDriver(GameHost& host, RaceDriverOptions options);

  // Before a frame: the driver's own pointer events for it (its taps, the autopilot's hand).
  void BeforeFrame();
  // After the frame: the protocol moves on. RaceBegun when the next race's tallies have just
  // been taken, RaceReported when report() holds the race just played.
  Event AfterFrame();
  // Between frames: a race under way can be given up and played again (not on its menu or once
  // it is over: nothing is won or lost by a restart).
  bool canRestart() const;
  // Gives the race up and reloads its level (GameHost::RestartLevel); None when it cannot.
  Event Restart();

  Stage stage() const { return stage_; }
  bool done() const { return stage_ == Stage::Done; }
  int race() const { return race_; }  // the race being played, from 0
  // The race's clock: set once the menu's frames are over.
  bool started() const;
  std::int64_t raceStart() const { return raceStart_; }
  // A person's pointer reaches the game except while a race's report is waiting.
  bool takesInput() const { return stage_ != Stage::Settle && stage_ != Stage::Done; }

  // What the race is measured against: the saved progress and counters at its tallies.
  int storedBefore() const { return storedBefore_; }
  const Counters& countersBefore() const { return countersBefore_; }
  // The hash of the level data the race plays (taken with the tallies).
  const std::string& levelHash() const { return levelHash_; }
  // The race just reported (after RaceReported).
  const nlohmann::json& report() const { return report_; }

 private:
  void BeginRace();
  void BeginTap(Stage tap);
  void Resolve();
  std::int64_t frame() const;

  GameHost& host_;
  RaceDriverOptions options_;
  Stage stage_ = Stage::Menu;
  int race_ = 0;
  bool startKnown_ = false;
  std::int64_t startAt_ = 0;
  std::int64_t raceStart_ = 0;
  // The tap under way: lifting a finger still held, pressing, releasing.
  enum class TapStep { Lift, Down, Up, Over } tapStep_ = TapStep::Over;
  float tapX_ = 0, tapY_ = 0;
  int framesLeft_ = 0;  // of the settle or reload frames
  int storedBefore_ = 0;
  Counters countersBefore_;
  std::string levelHash_;
  nlohmann::json report_;
};

}  // namespace headless
