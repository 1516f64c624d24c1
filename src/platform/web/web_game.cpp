/*
 * Runs the game for a web page: ParsePageOptions reads the address, Create builds the game loop
 * from it, and each AnimationFrame moves the loop's clock on and draws if anything asked for it.
 * Hiding the page or losing the context stops the frames and pauses a running race through Stop.
 * State gathers the race, the buttons and the texts as JSON, with positions turned back into the
 * CSS pixels a finger taps.
 */
#include "platform/web/web_game.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "autopilot/autopilot.h"
#include "engine/game_object.h"
#include "engine/runtime.h"
#include "engine/ui_input.h"
#include "game/race/pause_layout.h"

namespace web {

namespace {

std::string Decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size()) {
      int v = 0;
      auto r = std::from_chars(s.data() + i + 1, s.data() + i + 3, v, 16);
      if (r.ec == std::errc() && r.ptr == s.data() + i + 3) {
        out += static_cast<char>(v);
        i += 2;
      } else {
        out += s[i];
      }
    } else {
      out += s[i];
    }
  }
  return out;
}

template <typename T>
bool ParseWhole(const std::string& s, T& out) {
  // The whole text must be one number in the type's range: "12x", "" and, for the unsigned seed,
  // "-1" are all refused.
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

}  // namespace

PageOptions ParsePageOptions(const std::string& query, std::vector<std::string>& warnings) {
  PageOptions o;
  std::string_view q = query;
  if (!q.empty() && q.front() == '?') q.remove_prefix(1);
  // Walks the pairs between ampersands. A key without "=" has an empty value, so "?autopilot"
  // alone switches it on. A refused value adds a warning and leaves the option as it was, unknown
  // keys are passed over, and of two valid values for a key other than `autopilot` the later wins.
  while (!q.empty()) {
    std::size_t amp = q.find('&');
    std::string_view pair = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view{} : q.substr(amp + 1);
    if (pair.empty()) continue;
    std::size_t eq = pair.find('=');
    std::string key = Decode(pair.substr(0, eq));
    std::string value = eq == std::string_view::npos ? "" : Decode(pair.substr(eq + 1));
    if (key == "autopilot") {
      if (value == "1" || value.empty()) {
        o.autopilot = true;
      } else if (value != "0") {
        warnings.push_back("?autopilot=" + value + ": expected 0 or 1");
      }
    } else if (key == "seed") {
      std::uint64_t seed = 0;
      if (ParseWhole(value, seed))
        o.seed = seed;
      else
        warnings.push_back("?seed=" + value + ": expected a whole number from 0");
    } else if (key == "speed") {
      int speed = 0;
      if (ParseWhole(value, speed) && speed >= 1 && speed <= 16)
        o.speed = speed;
      else
        warnings.push_back("?speed=" + value + ": expected a whole number from 1 to 16");
    }
  }
  return o;
}

std::unique_ptr<WebGame> WebGame::Create(const Options& o, content::Problems& problems) {
  std::unique_ptr<WebGame> game(new WebGame());
  game->options_ = o;
  frontend::LoopOptions loop;
  // A seed in the address beats the one the caller made up, so a race can be asked for again.
  loop.host.seed = o.page.seed.value_or(o.seed);
  loop.host.assetsDir = o.assetsDir;
  loop.host.preferences = o.preferences;
  loop.host.haptics = o.haptics;
  loop.host.screenWidth = o.viewport.pixelWidth;
  loop.host.screenHeight = o.viewport.pixelHeight;
  loop.record = true;
  loop.autopilot = o.page.autopilot;
  loop.quitAfterRace = o.page.autopilot;  // the game-over panel stays up for whoever watches
  // AnimationFrame runs the clock `speed` times faster, so the limit on steps per frame grows by
  // the same factor; at speed 4 a frame may take four times the steps.
  loop.maxStepsPerFrame *= o.page.speed;
  loop.afterStep = o.afterStep;
  game->loop_ = frontend::GameLoop::Create(loop, problems);
  if (!game->loop_) return nullptr;
  game->router_.SetViewport(o.viewport);
  return game;
}

void WebGame::Resize(const Viewport& v) {
  // Router and loop must get the same size: the router scales touches into the pixels that the
  // loop's screen is measured in.
  router_.SetViewport(v);
  loop_->Resize(v.pixelWidth, v.pixelHeight);
  redraw_ = true;
}

void WebGame::SetHidden(bool hidden) {
  // A repeated report changes nothing, so Stop runs once per hiding.
  if (hidden == hidden_) return;
  hidden_ = hidden;
  if (hidden) Stop();
  redraw_ = true;
}

void WebGame::ContextLost() {
  // Kept apart from `hidden_`: a page can be both, and AnimationFrame waits until neither holds.
  contextLost_ = true;
  Stop();
}

void WebGame::ContextRestored() {
  contextLost_ = false;
  redraw_ = true;
}

// Nobody sees the game: a menu or a finished race waits as it is; a race waits for the player
// to come back and tap. The fingers on the screen are forgotten: their ends may never come.
void WebGame::Stop() {
  if (host().phase() == headless::Phase::Race) loop_->Pause();
  router_.Forget();
}

void WebGame::OnPointer(const engine::PointerEvent& e) {
  switch (e.action) {
    case engine::PointerAction::Down:
      loop_->PointerDown(e.x, e.y);
      break;
    case engine::PointerAction::Move:
      loop_->PointerMove(e.x, e.y);
      break;
    case engine::PointerAction::Up:
      loop_->PointerUp(e.x, e.y);
      break;
    case engine::PointerAction::Cancel:
      loop_->PointerCancel(e.x, e.y);
      break;
  }
}

void WebGame::AnimationFrame(double seconds) {
  if (hidden_ || contextLost_) return;  // nothing is stepped or drawn for a page nobody sees
  // The clock is the game's own and moves only in frames that get this far, so time spent hidden
  // or without a context is never added. At speed 4, a frame of 0.016 s adds 0.064 s.
  if (std::isfinite(seconds) && seconds > 0) clock_ += seconds * options_.page.speed;
  frontend::FrameOutcome out = loop_->Frame(clock_);
  // The wish to redraw is kept until a frame really draws: Resize, SetHidden and ContextRestored
  // set it between frames, and it survives while no draw function is set.
  if (out.redraw) redraw_ = true;
  if (!draw_ || !redraw_) return;
  draw_(host().scene(), loop_->screenWidth(), loop_->screenHeight(), loop_->overlay());
  redraw_ = false;
  ++drawn_;
}

nlohmann::json WebGame::Reports() const {
  return nlohmann::json(loop_->reports());
}

nlohmann::json WebGame::State() {
  engine::Runtime& runtime = host().runtime();
  headless::Phase phase = host().phase();
  // The race so far, measured as its report will be.
  const headless::RaceDriver& race = loop_->driver();
  std::int64_t frames =
      phase == headless::Phase::Menu ? 0 : runtime.time().frameCount - race.raceStart();
  nlohmann::json j = host().Report(race.storedBefore(), race.countersBefore(), frames);
  const engine::Input& in = runtime.input();
  autopilot::Observation seen =
      autopilot::Observe(runtime.scene(), in.screenWidth(), in.screenHeight());
  j["phase"] = phase == headless::Phase::Menu   ? "menu"
               : phase == headless::Phase::Race ? "race"
                                                : "gameover";
  j["yaw"] = seen.yaw;
  j["towed"] = seen.towed;
  j["highlighted"] = seen.highlighted != nullptr;
  j["frame"] = runtime.time().frameCount;
  j["drawn"] = drawn_;
  j["paused"] = loop_->paused();
  j["hidden"] = hidden_;
  j["contextLost"] = contextLost_;
  j["screen"] = {in.screenWidth(), in.screenHeight()};
  // Where the buttons on screen are, in CSS pixels from the top-left (what a finger taps).
  const Viewport& v = router_.viewport();
  // The reverse of the scaling in TouchRouter::OnTouch. With 800 CSS pixels over 1600, the factor
  // is 0.5, and a button centred at y = 1400 from the bottom is reported at (1600 - 1400) * 0.5 =
  // 100 from the top.
  const double cssPerPixel = v.cssHeight / v.pixelHeight;
  nlohmann::json buttons = nlohmann::json::array();
  auto add = [&](const std::string& name, const std::string& action, engine::ScreenRect r) {
    buttons.push_back({{"name", name},
                       {"action", action},
                       {"x", r.centre.x * v.cssWidth / v.pixelWidth},
                       {"y", (v.pixelHeight - r.centre.y) * cssPerPixel},
                       {"h", r.size.y * cssPerPixel}});
  };
  for (engine::UIButton* b : runtime.scene().FindObjectsOfType<engine::UIButton>())
    add(b->gameObject().name(), b->action,
        engine::ScreenRectOf(*b, in.screenWidth(), in.screenHeight()));
  // The pause button and the pause panel's rows are the front end's, drawn over the scene.
  const game::PauseLayout pause = game::LayOutPause(in.screenWidth(), in.screenHeight());
  if (loop_->pauseButtonShown()) add("PauseButton", "pause", pause.button);
  if (loop_->paused()) {
    add("PauseResume", "pause.resume", pause.resume);
    add("PauseSound", "pause.sound", pause.sound);
    add("PauseHaptics", "pause.haptics", pause.haptics);
    // Listed only while the overlay has its restart row on, so the list matches what can be
    // tapped.
    if (loop_->overlay().restartOn) add("PauseRestart", "pause.restart", pause.restart);
  }
  j["buttons"] = buttons;
  // The screen's texts and their size in CSS pixels (what a reader sees); name tags are sized by
  // the renderer, by distance.
  const float scale = engine::UiScale(in.screenWidth(), in.screenHeight());
  nlohmann::json texts = nlohmann::json::array();
  engine::GameObject* canvas = runtime.scene().Find("Canvas");
  std::vector<engine::UIText*> screenTexts;
  // Only texts below the object named "Canvas" are gathered; without one, `texts` is an empty
  // list.
  if (canvas) canvas->GetComponentsInChildren(screenTexts);
  for (engine::UIText* t : screenTexts) {
    // Empty texts and those with no opacity show nothing to a reader.
    if (t->text.empty() || t->color.w <= 0) continue;
    texts.push_back({{"name", t->gameObject().name()},
                     {"text", t->text},
                     {"px", t->fontSize * scale * cssPerPixel}});
  }
  j["texts"] = texts;
  j["css"] = {v.cssWidth, v.cssHeight};
  // Without preferences these two entries are not set here; with them, a level that was never
  // stored reads as 0.
  if (options_.preferences) {
    // What storage really holds, not what this visit keeps in memory.
    j["storedLevel"]["after"] = options_.preferences->Stored("Level").value_or(0);
    j["storageProblem"] = options_.preferences->problem();
  }
  return j;
}

}  // namespace web
