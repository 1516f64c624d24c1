#include "platform/frontend/game_loop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>

#include "autopilot/autopilot.h"
#include "engine/runtime.h"
#include "game/race/pause_layout.h"
#include "game/race/settings.h"
#include "platform/headless/race_driver.h"

namespace frontend {

namespace {
constexpr double kStep = 1.0 / 60.0;
constexpr double kSnap = 0.0005;  // seconds: a frame this close to whole steps counts as them

double Smooth(double old, double sample) {
  return old == 0 ? sample : old + (sample - old) * 0.1;
}
}  // namespace

struct GameLoop::Impl {
  LoopOptions options;
  std::unique_ptr<headless::GameHost> host;
  std::unique_ptr<autopilot::Autopilot> autopilot;
  int initialProgress = 0;

  // The clock.
  std::optional<double> lastNow;
  double accumulator = 0;
  bool paused = false;
  bool redraw = true;
  bool finished = false;

  // The pointer as the game has it. Events wait here for the next step; a press ends a step's
  // share, so a press and the drag after it never land in one frame (the game takes the press's
  // place as where the drag started).
  std::deque<engine::PointerEvent> pending;
  bool held = false;
  bool swallow = false;       // a press that resumed: its release does not reach the game
  bool restartAsked = false;  // the pause panel's RESTART, done before the next step
  float lastX = 0, lastY = 0;

  // The race as every host plays it, and what the recording keeps of each one reported.
  std::unique_ptr<headless::RaceDriver> driver;
  std::vector<std::int64_t> raceStarts;
  std::vector<std::string>
      levelHashes;  // each race's level data, so a replay on other data is refused
  std::vector<std::int64_t> raceLengths;
  std::vector<nlohmann::json> reports;

  Timing timing;
  double frameMs = 0;
  std::optional<double> lastDrawNow;

  std::int64_t frame() const { return host->runtime().time().frameCount; }

  void AfterStep() { Take(driver->AfterFrame()); }

  // What the recording and the reports keep of a race that ended or was given up.
  void Take(headless::RaceDriver::Event event) {
    using Event = headless::RaceDriver::Event;
    if (event != Event::RaceReported && event != Event::RaceRestarted) return;
    reports.push_back(driver->report());
    raceStarts.push_back(driver->raceStart());
    levelHashes.push_back(driver->levelHash());
    raceLengths.push_back(frame() - driver->raceStart());
    // A restarted race is played again: it is not the race a session waits for.
    if (driver->done() || (options.quitAfterRace && event == Event::RaceReported)) finished = true;
  }

  void Queue(engine::PointerAction action, float x, float y) { pending.push_back({action, x, y}); }

  void FlushPointer() {
    engine::Input& input = host->runtime().input();
    while (!pending.empty()) {
      engine::PointerEvent e = pending.front();
      pending.pop_front();
      input.Queue(e);
      if (e.action == engine::PointerAction::Down) break;
    }
  }

  void Step() {
    if (options.beforeStep) options.beforeStep();
    // Between frames, where a replay gives its recorded restart to the driver too.
    if (restartAsked) {
      restartAsked = false;
      if (driver->canRestart()) Take(driver->Restart());
      if (finished) return;
    }
    FlushPointer();
    driver->BeforeFrame();
    auto t0 = std::chrono::steady_clock::now();
    host->Frame();
    auto t1 = std::chrono::steady_clock::now();
    timing.stepMs =
        Smooth(timing.stepMs, std::chrono::duration<double, std::milli>(t1 - t0).count());
    AfterStep();
    if (options.afterStep) options.afterStep(*host);
    redraw = true;
  }

  // Person input is dropped on the game-over panel until its report is in (the simulator does
  // not tap there either), and whenever the autopilot drives.
  bool TakesInput() const { return !autopilot && !finished && driver->takesInput(); }
};

GameLoop::GameLoop(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
}
GameLoop::~GameLoop() = default;

std::unique_ptr<GameLoop> GameLoop::Create(const LoopOptions& options,
                                           content::Problems& problems) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  headless::HostOptions h = options.host;
  h.recordEvents = h.recordEvents || options.record;
  impl->host = headless::GameHost::Create(h, problems);
  if (!impl->host) return nullptr;
  impl->initialProgress = impl->host->preferences().GetInt("Level").value_or(0);
  headless::RaceDriverOptions d;
  if (options.autopilot) {
    impl->autopilot = std::make_unique<autopilot::Autopilot>(h.seed);
    d.pilot = impl->autopilot.get();
  } else {
    // A person taps the buttons, and takes their time on the game-over panel.
    d.tapsButtons = false;
    d.clockWaitsForMenu = true;
  }
  impl->driver = std::make_unique<headless::RaceDriver>(*impl->host, d);
  return std::unique_ptr<GameLoop>(new GameLoop(std::move(impl)));
}

void GameLoop::PointerDown(float x, float y) {
  Impl& m = *impl_;
  if (m.paused) {
    // The panel's buttons act and the game stays paused; a tap beside the panel resumes.
    const game::PauseLayout l = game::LayOutPause(screenWidth(), screenHeight());
    const glm::vec2 p{x, y};
    m.swallow = true;
    if (l.restart.Contains(p)) {
      if (!m.driver->canRestart()) return;  // shown dimmed: nothing to restart
      m.restartAsked = true;
      Resume();
    } else if (l.sound.Contains(p) || l.haptics.Contains(p)) {
      const std::string_view key =
          l.sound.Contains(p) ? game::kSoundSetting : game::kHapticsSetting;
      engine::Preferences& prefs = m.host->preferences();
      prefs.SetInt(std::string(key), game::SettingOn(&prefs, key) ? 0 : 1);
      m.redraw = true;
    } else if (l.resume.Contains(p) || !l.card.Contains(p)) {
      Resume();
    }
    return;
  }
  if (m.swallow || m.held) return;
  // The pause button is the UI's: its press neither steers nor hooks.
  if (pauseButtonShown() &&
      game::LayOutPause(screenWidth(), screenHeight()).button.Contains(glm::vec2{x, y})) {
    Pause();
    m.swallow = true;
    return;
  }
  if (!m.TakesInput()) return;
  m.Queue(engine::PointerAction::Down, x, y);
  m.held = true;
  m.lastX = x;
  m.lastY = y;
}

void GameLoop::PointerMove(float x, float y) {
  Impl& m = *impl_;
  if (!m.held || m.paused) return;
  m.Queue(engine::PointerAction::Move, x, y);
  m.lastX = x;
  m.lastY = y;
}

void GameLoop::PointerUp(float x, float y) {
  Impl& m = *impl_;
  if (m.swallow) {
    m.swallow = false;
    return;
  }
  if (!m.held) return;
  m.Queue(engine::PointerAction::Up, x, y);
  m.held = false;
}

void GameLoop::PointerCancel(float x, float y) {
  Impl& m = *impl_;
  if (m.swallow) {
    m.swallow = false;
    return;
  }
  if (!m.held) return;
  m.Queue(engine::PointerAction::Cancel, x, y);
  m.held = false;
}

void GameLoop::Resize(int width, int height) {
  if (width < 1 || height < 1) return;
  impl_->host->SetScreenSize(width, height);
  impl_->redraw = true;
}

void GameLoop::Pause() {
  Impl& m = *impl_;
  if (m.paused || m.finished) return;
  m.paused = true;
  m.redraw = true;
  if (m.held) {
    // Whatever the finger does while the game waits is unseen: the game forgets it, so the
    // rider does not hook on resume.
    m.Queue(engine::PointerAction::Cancel, m.lastX, m.lastY);
    m.held = false;
  }
}

void GameLoop::Resume() {
  Impl& m = *impl_;
  if (!m.paused) return;
  m.paused = false;
  m.redraw = true;
  m.lastNow.reset();  // the paused time is not owed to the game
  m.accumulator = 0;
}

void GameLoop::TogglePause() {
  if (impl_->paused)
    Resume();
  else
    Pause();
}

bool GameLoop::paused() const {
  return impl_->paused;
}

bool GameLoop::pauseButtonShown() const {
  const Impl& m = *impl_;
  return !m.paused && m.TakesInput() && m.host->phase() == headless::Phase::Race;
}

bool GameLoop::SettingOn(std::string_view key) const {
  return game::SettingOn(&impl_->host->preferences(), key);
}

render::Overlay GameLoop::overlay() const {
  const Impl& m = *impl_;
  render::Overlay o;
  o.paused = m.paused;
  o.info = frameTimeText();
  o.pauseButton = pauseButtonShown();
  o.soundOn = SettingOn(game::kSoundSetting);
  o.hapticsOn = SettingOn(game::kHapticsSetting);
  o.restartOn = m.driver->canRestart();
  return o;
}

FrameOutcome GameLoop::Frame(double now) {
  Impl& m = *impl_;
  FrameOutcome out;
  double dt = m.lastNow ? std::max(0.0, now - *m.lastNow) : 0.0;
  m.lastNow = now;
  if (!m.paused && !m.finished) {
    // A display close to the step rate (vsync at 60 Hz) gets exactly its steps: without the snap
    // the clock's jitter around the step boundary gives 0 and 2 steps by turns, a visible stutter.
    for (int k = 1; k <= m.options.maxStepsPerFrame; ++k)
      if (std::abs(dt - k * kStep) < kSnap) dt = k * kStep;
    m.accumulator += dt;
    // A display's frames come a hair early or late; without this slack a 60 Hz display would
    // step 0, 2, 1, 0, 2 times a frame and the race would stutter.
    const double slack = kStep * 0.05;
    while (m.accumulator + slack >= kStep && out.steps < m.options.maxStepsPerFrame &&
           !m.finished) {
      m.Step();
      m.accumulator -= kStep;
      ++out.steps;
    }
    // A stall longer than a few steps is dropped: the race does not jump ahead.
    if (m.accumulator >= kStep) m.accumulator = std::fmod(m.accumulator, kStep);
  }
  out.redraw = m.redraw;
  m.redraw = false;
  out.finished = m.finished;
  if (out.redraw) {
    if (m.lastDrawNow) m.frameMs = Smooth(m.frameMs, (now - *m.lastDrawNow) * 1000.0);
    m.lastDrawNow = now;
  }
  return out;
}

std::string GameLoop::frameTimeText() const {
  const Impl& m = *impl_;
  if (!game::SettingOn(&m.host->preferences(), game::kFrameTimeSetting)) return "";
  char text[128];
  std::snprintf(text, sizeof text, "FRAME %.1f MS  STEP %.2f  DRAW %.2f  GL %.2f", m.frameMs,
                m.timing.stepMs, m.timing.buildMs, m.timing.submitMs);
  return text;
}

void GameLoop::NoteDrawTimes(double buildMs, double submitMs) {
  impl_->timing.buildMs = Smooth(impl_->timing.buildMs, buildMs);
  impl_->timing.submitMs = Smooth(impl_->timing.submitMs, submitMs);
}

headless::GameHost& GameLoop::host() {
  return *impl_->host;
}
const headless::RaceDriver& GameLoop::driver() const {
  return *impl_->driver;
}
int GameLoop::screenWidth() const {
  return impl_->host->runtime().input().screenWidth();
}
int GameLoop::screenHeight() const {
  return impl_->host->runtime().input().screenHeight();
}
const std::vector<nlohmann::json>& GameLoop::reports() const {
  return impl_->reports;
}
GameLoop::Timing GameLoop::lastTiming() const {
  return impl_->timing;
}

headless::Recording GameLoop::recording() const {
  const Impl& m = *impl_;
  headless::Recording r;
  r.seed = m.options.host.seed;
  r.level = m.options.host.level;
  if (m.options.host.levelFile) r.levelFile = m.options.host.levelFile->string();
  if (!r.level) r.progress = m.initialProgress;
  r.screenWidth = m.options.host.screenWidth;
  r.screenHeight = m.options.host.screenHeight;
  r.raceStarts = m.raceStarts;
  r.levelHashes = m.levelHashes;
  std::vector<std::int64_t> lengths = m.raceLengths;
  // A race left unfinished (the window closed) is replayed as far as it went.
  using Stage = headless::RaceDriver::Stage;
  if (m.driver->stage() == Stage::StartTap || m.driver->stage() == Stage::Race) {
    r.raceStarts.push_back(m.driver->raceStart());
    r.levelHashes.push_back(m.driver->levelHash());
    lengths.push_back(m.frame() - m.driver->raceStart());
  }
  r.races = std::max<int>(1, static_cast<int>(r.raceStarts.size()));
  std::int64_t longest = lengths.empty() ? 0 : *std::max_element(lengths.begin(), lengths.end());
  // A replay refuses a race that starts later after the one before than its time limit allows:
  // the time a person sat at the game-over panel counts too.
  for (std::size_t i = 1; i < r.raceStarts.size(); ++i)
    longest = std::max<std::int64_t>(longest, r.raceStarts[i] - r.raceStarts[i - 1] -
                                                  headless::RecordingLimits::kRaceSlackFrames);
  // The replay's time limit must not end a race the person finished.
  r.seconds = static_cast<float>(std::ceil(static_cast<double>(longest) / 60.0) + 10.0);
  r.events = m.host->events();
  return r;
}

}  // namespace frontend
