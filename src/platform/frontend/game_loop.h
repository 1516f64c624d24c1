#pragma once
// The frame function every windowed front end shares (the desktop window, the browser page):
// the platform hands it pointer events in the game's screen coordinates, pause requests and the
// real clock; it steps the game a fixed 1/60 s at a time through GameHost, keeps the race
// reports and the recording, and tells the platform when to draw. Nothing here knows SDL, GL
// or the browser.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/problems.h"
#include "platform/headless/game_host.h"
#include "platform/headless/race_driver.h"
#include "platform/headless/recording.h"
#include "render/overlay.h"

namespace frontend {

struct LoopOptions {
  headless::HostOptions host;
  bool autopilot = false;      // the autopilot plays (a demo; a driver for tests)
  bool quitAfterRace = false;  // finish at the first game-over panel
  bool record = false;         // keep a recording of the session
  int maxStepsPerFrame = 4;    // a slow frame catches up this far, no further
  // Called after every fixed step with the game (the front end's sound hears each one).
  std::function<void(headless::GameHost&)> afterStep;
  // Called before every fixed step, before the pointer events waiting for it reach the game:
  // what the front end queues here lands in this step (the desktop's keys move their finger).
  std::function<void()> beforeStep;
};

struct FrameOutcome {
  int steps = 0;          // fixed steps run in this frame
  bool redraw = false;    // the picture changed: draw and present it
  bool finished = false;  // the session is over (quit after race)
};

class GameLoop {
 public:
  static std::unique_ptr<GameLoop> Create(const LoopOptions& options, content::Problems& problems);
  ~GameLoop();

  // The pointer in the game's screen pixels (origin bottom-left, y up). A press on the pause
  // button pauses; while paused a press works the pause panel (or, beside it, resumes) and
  // never reaches the game. The panel's RESTART resumes and has the race driver give the race
  // up and play its level again, before the next step.
  void PointerDown(float x, float y);
  void PointerMove(float x, float y);
  void PointerUp(float x, float y);
  // The system took the pointer: it is let go without a lift, so nothing is hooked or clicked.
  void PointerCancel(float x, float y);
  // The drawable's size in pixels; the game sees it from the next step on.
  void Resize(int width, int height);
  // Focus lost, minimised, a pause key. A held pointer is forgotten (cancelled, not lifted): the
  // game never acts on a finger it lost track of.
  void Pause();
  void Resume();
  void TogglePause();
  bool paused() const;
  // The race screen shows its pause button (a race under way, a person playing, not paused).
  bool pauseButtonShown() const;
  // A setting as the pause panel shows it ("Sound", "Haptics").
  bool SettingOn(std::string_view key) const;
  // What the front end draws over the scene now: the pause button or panel, the frame-time
  // text. The window and the page hand it to the renderer as it is.
  render::Overlay overlay() const;

  // The one frame: advance the accumulator by the real clock (seconds, any origin), run the
  // fixed steps it holds (at most maxStepsPerFrame; a longer stall is dropped, not replayed).
  FrameOutcome Frame(double now);

  // What the frame-time display shows ("" when the setting is off), fed by the platform's own
  // draw timings.
  std::string frameTimeText() const;
  void NoteDrawTimes(double buildMs, double submitMs);

  headless::GameHost& host();
  // The race being played: its stage, clock and tallies.
  const headless::RaceDriver& driver() const;
  int screenWidth() const;
  int screenHeight() const;
  // The simulator's JSON of every race reported so far (as `towline sim` reports it).
  const std::vector<nlohmann::json>& reports() const;
  // The session so far as `towline sim --input` replays it.
  headless::Recording recording() const;

  // Wall-clock cost of the steps so far (milliseconds per step), for the frame-time display
  // and measurements.
  struct Timing {
    double stepMs = 0, buildMs = 0, submitMs = 0;
  };
  Timing lastTiming() const;

 private:
  struct Impl;
  explicit GameLoop(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace frontend
