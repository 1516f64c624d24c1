/*
 * Runs a game through race after race as a state machine that moves on once per stepped frame. The
 * host calls BeforeFrame, steps the game, then calls AfterFrame: the first feeds input for the
 * current stage, the second advances the tap or the countdown and lets Resolve pass through stages
 * that need no frame. BeginRace takes the figures a report is measured against, so the level to be
 * played must be loaded by then. Restart cuts the cycle short and belongs between frames.
 */
#include "platform/headless/race_driver.h"

#include <utility>

#include "autopilot/autopilot.h"
#include "content/library.h"
#include "engine/runtime.h"
#include "engine/services.h"
#include "platform/headless/recording.h"

namespace headless {

namespace {
const char* ActionOf(RaceDriver::Stage tap) {
  return tap == RaceDriver::Stage::StartTap ? "UIManager.StartGame" : "UIManager.LoadLevel";
}
}  // namespace

RaceDriver::RaceDriver(GameHost& host, RaceDriverOptions options)
    : host_(host), options_(std::move(options)) {
  BeginRace();
  Resolve();
}

std::int64_t RaceDriver::frame() const {
  return host_.runtime().time().frameCount;
}

bool RaceDriver::started() const {
  // raceStart_ is set just before StartTap begins, so it belongs to the current race in these
  // three stages.
  return stage_ == Stage::StartTap || stage_ == Stage::Race || stage_ == Stage::Settle;
}

void RaceDriver::BeginRace() {
  // The level this race plays, as data: a replay on changed data would be another race.
  levelHash_ = HashText(host_.library().DataHash(host_.levelName()));
  storedBefore_ = host_.preferences().GetInt("Level").value_or(0);
  countersBefore_ = host_.Count();
  if (options_.pilot) options_.pilot->NewRace();
  stage_ = Stage::Menu;
  startKnown_ = false;
  // Recorded starts are absolute frame numbers, looked up by race index, so race_ must already be
  // right when BeginRace runs.
  if (static_cast<std::size_t>(race_) < options_.raceStarts.size()) {
    startAt_ = options_.raceStarts[static_cast<std::size_t>(race_)];
    startKnown_ = true;
  } else if (options_.tapsButtons || !options_.clockWaitsForMenu) {
    // With tallies taken at frame 0, the clock starts at frame 20; the press then goes into frame
    // 21 and the release into frame 22.
    startAt_ = frame() + kMenuFrames;
    startKnown_ = true;
  }
}

// A button is clicked only by a tap that starts on it: a finger still held from steering comes
// up first, where it is. A button that is not on screen takes no frames.
void RaceDriver::BeginTap(Stage tap) {
  stage_ = tap;
  if (host_.runtime().input().pointerHeld())
    tapStep_ = TapStep::Lift;
  else
    tapStep_ = host_.ButtonCentre(ActionOf(tap)) ? TapStep::Down : TapStep::Over;
}

// Moves through the stages that take no frame of their own.
void RaceDriver::Resolve() {
  // Loops because one stage can end at once in the next: a start button that is missing leaves the
  // tap Over, and the race begins without a frame spent.
  for (;;) {
    switch (stage_) {
      case Stage::Menu:
        if (!startKnown_ && host_.phase() == Phase::Menu) {
          startAt_ = frame() + kMenuFrames;
          startKnown_ = true;
        }
        if (!startKnown_ || frame() < startAt_) return;
        raceStart_ = frame();
        BeginTap(Stage::StartTap);
        break;
      case Stage::StartTap:
      case Stage::ContinueTap:
        if (tapStep_ != TapStep::Over) return;
        if (stage_ == Stage::StartTap) {
          stage_ = Stage::Race;
        } else {
          stage_ = Stage::Reload;
          framesLeft_ = kReloadFrames;
        }
        break;
      case Stage::Race:
        // The limit counts from the start tap, not from the end of it, so the tap's frames use up
        // part of it.
        if (host_.phase() == Phase::GameOver || frame() - raceStart_ >= options_.frameLimit) {
          stage_ = Stage::Settle;
          framesLeft_ = kSettleFrames;
        }
        return;
      case Stage::Settle:
      case Stage::Reload:
      case Stage::Done:
        return;
    }
  }
}

bool RaceDriver::canRestart() const {
  return stage_ == Stage::Race && host_.phase() == Phase::Race;
}

RaceDriver::Event RaceDriver::Restart() {
  if (!canRestart()) return Event::None;
  // The report has to be taken before RestartLevel, while the scene still holds the race being
  // given up.
  report_ = host_.Report(storedBefore_, countersBefore_, frame() - raceStart_);
  report_["result"] = "restart";
  host_.RestartLevel();
  if (race_ + 1 >= options_.races) {
    stage_ = Stage::Done;
    return Event::RaceRestarted;
  }
  ++race_;
  BeginRace();
  Resolve();
  return Event::RaceRestarted;
}

void RaceDriver::BeforeFrame() {
  engine::Input& input = host_.runtime().input();
  switch (stage_) {
    case Stage::StartTap:
    case Stage::ContinueTap:
      // AfterFrame still advances tapStep_ here, so a tap fed by the host takes the same number of
      // frames.
      if (!options_.tapsButtons) return;
      if (tapStep_ == TapStep::Lift) {
        input.PointerUp(input.pointerX(), input.pointerY());
      } else if (tapStep_ == TapStep::Down) {
        auto centre = host_.ButtonCentre(ActionOf(stage_));
        // Kept for the release a frame later, so that both halves of the tap land on one point.
        if (centre) std::tie(tapX_, tapY_) = *centre;
        input.PointerDown(tapX_, tapY_);
      } else if (tapStep_ == TapStep::Up) {
        input.PointerUp(tapX_, tapY_);
      }
      return;
    case Stage::Race:
      if (options_.pilot)
        options_.pilot->Drive(host_.scene(), input.screenWidth(), input.screenHeight(), input);
      return;
    default:
      return;
  }
}

RaceDriver::Event RaceDriver::AfterFrame() {
  Event event = Event::None;
  switch (stage_) {
    case Stage::StartTap:
    case Stage::ContinueTap:
      if (tapStep_ == TapStep::Lift)
        tapStep_ = host_.ButtonCentre(ActionOf(stage_)) ? TapStep::Down : TapStep::Over;
      else if (tapStep_ == TapStep::Down)
        tapStep_ = TapStep::Up;
      else
        tapStep_ = TapStep::Over;
      break;
    case Stage::Settle:
      if (--framesLeft_ > 0) break;
      report_ = host_.Report(storedBefore_, countersBefore_, frame() - raceStart_);
      event = Event::RaceReported;
      if (race_ + 1 < options_.races)
        BeginTap(Stage::ContinueTap);
      else
        stage_ = Stage::Done;
      break;
    case Stage::Reload:
      if (--framesLeft_ > 0) break;
      ++race_;
      BeginRace();
      event = Event::RaceBegun;
      break;
    default:
      break;
  }
  Resolve();
  return event;
}

}  // namespace headless
