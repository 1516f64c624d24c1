#pragma once
// The game as the page runs it, without the browser: the host stepped from the animation-frame
// clock, the pointer, pausing while the page is hidden, the lost-context rule and the read-only
// state the page exposes. main.cpp connects it to the browser.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/problems.h"
#include "engine/services.h"
#include "platform/headless/autopilot.h"
#include "platform/headless/game_host.h"
#include "platform/web/frame_clock.h"
#include "platform/web/touch_router.h"
#include "platform/web/web_services.h"

namespace web {

// What the page's address asks for: `?autopilot=1&seed=S&speed=N`.
struct PageOptions {
  bool autopilot = false;
  std::optional<std::uint64_t> seed;
  int speed = 1;  // game steps per step of real time (tests play races faster; still fixed steps)
};
// Unknown keys are ignored; a bad value is named in `warnings` and left at its default.
PageOptions ParsePageOptions(const std::string& query, std::vector<std::string>& warnings);

// What the front end draws over the frame.
struct Overlay {
  bool paused = false;
  std::string info;  // frame-time text, empty when the setting is off
};

class WebGame {
 public:
  // Draws the scene into a width x height framebuffer with the overlay.
  using DrawFn = std::function<void(engine::Scene&, int, int, const Overlay&)>;

  struct Options {
    PageOptions page;
    std::uint64_t seed = 1;  // used when the page gives none
    std::filesystem::path assetsDir;
    WebPreferences* preferences = nullptr;  // not owned; null keeps progress in memory
    engine::Haptics* haptics = nullptr;     // not owned
    Viewport viewport;
    // Called after every fixed step with the game (the page's sound hears each one).
    std::function<void(headless::GameHost&)> afterStep;
  };
  static std::unique_ptr<WebGame> Create(const Options& options, content::Problems& problems);

  // One animation frame `seconds` after the last: due game steps, then a draw.
  void AnimationFrame(double seconds);
  void SetDraw(DrawFn draw) { draw_ = std::move(draw); }

  void Resize(const Viewport& v);
  TouchRouter& pointer() { return router_; }
  // The page was hidden or shown: a hidden page pauses a race and stops stepping.
  void SetHidden(bool hidden);
  void ContextLost() { contextLost_ = true; }
  void ContextRestored() { contextLost_ = false; }

  bool paused() const { return paused_; }
  bool hidden() const { return hidden_; }
  std::int64_t drawn() const { return drawn_; }
  headless::GameHost& host() { return *host_; }
  // The simulator's race JSON for the game as it stands, plus where the page is.
  nlohmann::json State();
  // Every pointer event so far, as `towline sim --input` replays it.
  nlohmann::json Recording();

 private:
  WebGame() : clock_(headless::GameHost::kStep), router_([this](auto& e) { OnPointer(e); }) {}
  void Step();
  void OnPointer(const engine::PointerEvent& e);

  Options options_;
  std::unique_ptr<headless::GameHost> host_;
  std::optional<headless::Autopilot> autopilot_;
  FrameClock clock_;
  TouchRouter router_;
  DrawFn draw_;
  bool hidden_ = false, paused_ = false, resumeDown_ = false, contextLost_ = false;
  bool gameHeld_ = false;  // the game has a finger down
  std::int64_t drawn_ = 0, menuFrames_ = 0, raceStart_ = 0;
  int storedBefore_ = 0;
  int firstLevel_ = 0, races_ = 0;
  headless::Counters countersBefore_;
  headless::Phase lastPhase_ = headless::Phase::Menu;
  double frameSeconds_ = 0;  // smoothed animation-frame interval, for the frame-time text
};

}  // namespace web
