#include "platform/web/web_game.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "engine/game_object.h"
#include "engine/runtime.h"
#include "engine/ui_input.h"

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
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

}  // namespace

PageOptions ParsePageOptions(const std::string& query, std::vector<std::string>& warnings) {
  PageOptions o;
  std::string_view q = query;
  if (!q.empty() && q.front() == '?') q.remove_prefix(1);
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
  headless::HostOptions h;
  h.seed = o.page.seed.value_or(o.seed);
  h.assetsDir = o.assetsDir;
  h.preferences = o.preferences;
  h.haptics = o.haptics;
  h.screenWidth = o.viewport.pixelWidth;
  h.screenHeight = o.viewport.pixelHeight;
  h.recordEvents = true;
  game->host_ = headless::GameHost::Create(h, problems);
  if (!game->host_) return nullptr;
  if (o.page.autopilot) game->autopilot_.emplace(h.seed);
  game->firstLevel_ = game->host_->preferences().GetInt("Level").value_or(0);
  game->router_.SetViewport(o.viewport);
  return game;
}

void WebGame::Resize(const Viewport& v) {
  router_.SetViewport(v);
  host_->runtime().input().SetScreenSize(v.pixelWidth, v.pixelHeight);
}

void WebGame::SetHidden(bool hidden) {
  if (hidden == hidden_) return;
  hidden_ = hidden;
  if (hidden && host_->phase() == headless::Phase::Race) paused_ = true;
  clock_.Reset();
}

void WebGame::OnPointer(const engine::PointerEvent& e) {
  if (autopilot_ && !paused_) return;  // the autopilot has the pointer
  if (paused_) {
    if (gameHeld_) {
      // A finger that was down when the page went away: its lift is the game's (or the rider
      // would steer on with no finger), and only after it can a tap resume.
      if (e.action == engine::PointerAction::Up) {
        gameHeld_ = false;
        host_->runtime().input().Queue(e);
      }
      return;
    }
    // The tap that resumes is the player's answer to the overlay, not a steer or a hook shot.
    if (e.action == engine::PointerAction::Down) resumeDown_ = true;
    if (e.action == engine::PointerAction::Up && resumeDown_) {
      paused_ = resumeDown_ = false;
      clock_.Reset();
    }
    return;
  }
  if (e.action == engine::PointerAction::Down) gameHeld_ = true;
  if (e.action == engine::PointerAction::Up) gameHeld_ = false;
  host_->runtime().input().Queue(e);
}

void WebGame::Step() {
  engine::Runtime& runtime = host_->runtime();
  headless::Phase phase = host_->phase();
  if (phase != lastPhase_ && phase == headless::Phase::Race) {
    raceStart_ = runtime.time().frameCount;
    ++races_;
  }
  if (phase == headless::Phase::Menu) {
    if (lastPhase_ != headless::Phase::Menu) menuFrames_ = 0;
    if (menuFrames_ == 0) {
      storedBefore_ = host_->preferences().GetInt("Level").value_or(0);
      countersBefore_ = host_->Count();
    }
    ++menuFrames_;
  }
  lastPhase_ = phase;
  if (autopilot_) {
    // Like the simulator: a moment on the menu, then the start button; the game-over panel
    // stays up for whoever watches.
    if (phase == headless::Phase::Menu && menuFrames_ >= 20) {
      host_->TapButton("UIManager.StartGame");
      return;
    }
    if (phase == headless::Phase::Race) {
      const engine::Input& in = runtime.input();
      autopilot_->Act(headless::Observe(runtime.scene(), in.screenWidth(), in.screenHeight()),
                      runtime.input());
    }
  }
  host_->Frame();
  if (options_.afterStep) options_.afterStep(*host_);
}

void WebGame::AnimationFrame(double seconds) {
  if (seconds > 0 && seconds < 1) frameSeconds_ += (seconds - frameSeconds_) * 0.1;
  if (hidden_) return;  // nothing is stepped or drawn for a page nobody sees
  if (paused_) {
    clock_.Reset();
  } else {
    int steps = clock_.Advance(seconds, options_.page.speed);
    for (int i = 0; i < steps; ++i) Step();
  }
  if (contextLost_ || !draw_) return;
  Overlay overlay;
  overlay.paused = paused_;
  if (host_->preferences().GetInt("FrameTime").value_or(0) == 1) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MS", frameSeconds_ * 1000.0);
    overlay.info = text;
  }
  const engine::Input& in = host_->runtime().input();
  draw_(host_->scene(), in.screenWidth(), in.screenHeight(), overlay);
  ++drawn_;
}

nlohmann::json WebGame::Recording() {
  engine::Runtime& runtime = host_->runtime();
  headless::Recording r;
  r.seed = options_.page.seed.value_or(options_.seed);
  r.level = firstLevel_;
  r.races = std::max(races_, 1);
  // Long enough for every race the session replays, counted from its start.
  r.seconds = static_cast<float>(runtime.time().frameCount) / 60.f + 10.f;
  r.screenWidth = runtime.input().screenWidth();
  r.screenHeight = runtime.input().screenHeight();
  r.events = host_->events();
  return r.ToJson();
}

nlohmann::json WebGame::State() {
  engine::Runtime& runtime = host_->runtime();
  headless::Phase phase = host_->phase();
  std::int64_t frames = phase == headless::Phase::Menu ? 0 : runtime.time().frameCount - raceStart_;
  nlohmann::json j = host_->Report(storedBefore_, countersBefore_, frames);
  const engine::Input& in = runtime.input();
  headless::Observation seen =
      headless::Observe(runtime.scene(), in.screenWidth(), in.screenHeight());
  j["phase"] = phase == headless::Phase::Menu   ? "menu"
               : phase == headless::Phase::Race ? "race"
                                                : "gameover";
  j["yaw"] = seen.yaw;
  j["towed"] = seen.towed;
  j["highlighted"] = seen.highlighted != nullptr;
  j["frame"] = runtime.time().frameCount;
  j["drawn"] = drawn_;
  j["paused"] = paused_;
  j["hidden"] = hidden_;
  j["contextLost"] = contextLost_;
  j["screen"] = {in.screenWidth(), in.screenHeight()};
  // Where the buttons on screen are, in CSS pixels from the top-left (what a finger taps).
  const Viewport& v = router_.viewport();
  nlohmann::json buttons = nlohmann::json::array();
  for (engine::UIButton* b : runtime.scene().FindObjectsOfType<engine::UIButton>()) {
    engine::ScreenRect r = engine::ScreenRectOf(*b, in.screenWidth(), in.screenHeight());
    buttons.push_back({{"name", b->gameObject().name()},
                       {"action", b->action},
                       {"x", r.centre.x * v.cssWidth / v.pixelWidth},
                       {"y", (v.pixelHeight - r.centre.y) * v.cssHeight / v.pixelHeight}});
  }
  j["buttons"] = buttons;
  if (options_.preferences) {
    // What storage really holds, not what this visit keeps in memory.
    j["storedLevel"]["after"] = options_.preferences->Stored("Level").value_or(0);
    j["storageProblem"] = options_.preferences->problem();
  }
  return j;
}

}  // namespace web
