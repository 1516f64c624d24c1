#pragma once
// The game as the page runs it, without the browser: the shared game loop driven by the
// animation frames, the touch pointer, pausing while the page is hidden, the lost-context rule
// and the read-only state the page exposes. main.cpp connects it to the browser.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/problems.h"
#include "platform/frontend/game_loop.h"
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

class WebGame {
 public:
  // Draws the scene into a width x height framebuffer with the overlay.
  using DrawFn = std::function<void(engine::Scene&, int, int, const render::Overlay&)>;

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

  // One animation frame `seconds` after the last: due game steps, then a draw if the picture
  // changed.
  void AnimationFrame(double seconds);
  void SetDraw(DrawFn draw) { draw_ = std::move(draw); }
  void NoteDrawTimes(double buildMs, double submitMs) { loop_->NoteDrawTimes(buildMs, submitMs); }

  void Resize(const Viewport& v);
  TouchRouter& pointer() { return router_; }
  // The page was hidden or shown: a hidden page steps and draws nothing, and a race pauses.
  void SetHidden(bool hidden);
  // A lost WebGL context is a hidden page too; restored, the picture is drawn again.
  void ContextLost();
  void ContextRestored();

  bool paused() const { return loop_->paused(); }
  bool hidden() const { return hidden_; }
  std::int64_t drawn() const { return drawn_; }
  headless::GameHost& host() { return loop_->host(); }
  // The simulator's race JSON for the game as it stands, plus where the page is.
  nlohmann::json State();
  // The simulator's JSON of every race finished so far.
  nlohmann::json Reports() const;
  // Every pointer event so far, as `towline sim --input` replays it.
  nlohmann::json Recording() const { return loop_->recording().ToJson(); }

 private:
  WebGame() : router_([this](const engine::PointerEvent& e) { OnPointer(e); }) {}
  void OnPointer(const engine::PointerEvent& e);
  void Stop();

  Options options_;
  std::unique_ptr<frontend::GameLoop> loop_;
  TouchRouter router_;
  DrawFn draw_;
  double clock_ = 0;  // game-clock seconds: real time while shown, times the page's speed
  bool hidden_ = false, contextLost_ = false, redraw_ = true;
  std::int64_t drawn_ = 0;
};

}  // namespace web
