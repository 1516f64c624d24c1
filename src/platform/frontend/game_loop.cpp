#include "platform/frontend/game_loop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>

#include "content/library.h"
#include "engine/game_object.h"
#include "engine/runtime.h"
#include "engine/ui_input.h"
#include "game/race/screens.h"
#include "game/race/settings.h"
#include "platform/headless/autopilot.h"

namespace frontend {

using headless::Phase;

namespace {
// As the simulator plays a race: its clock starts this many frames after the menu appears, and
// its report comes this many frames after the game-over panel, once the standings settle.
constexpr std::int64_t kMenuFrames = 20;
constexpr std::int64_t kSettleFrames = 15;
constexpr std::int64_t kReloadFrames = 3;  // after a report, before the next race's tallies
constexpr double kStep = 1.0 / 60.0;
constexpr double kSnap = 0.0005;  // seconds: a frame this close to whole steps counts as them //
                                  // the host's fixed step, in the clock's precision

double Smooth(double old, double sample) {
  return old == 0 ? sample : old + (sample - old) * 0.1;
}
}  // namespace

struct GameLoop::Impl {
  LoopOptions options;
  std::unique_ptr<headless::GameHost> host;
  std::unique_ptr<headless::Autopilot> autopilot;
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
  bool swallow = false;  // a press that resumed: its release does not reach the game
  float lastX = 0, lastY = 0;

  // The race being played, kept as the simulator keeps it.
  int storedBefore = 0;
  headless::Counters before;
  std::int64_t startFrame = kMenuFrames;
  std::optional<std::int64_t> endFrame;
  std::optional<std::int64_t> reportFrame;  // of the race before this one
  bool waitingForMenu = false;              // the next race's clock starts once the menu is back
  bool tallied = true;                      // storedBefore and before are read for this race
  std::vector<std::int64_t> raceStarts;
  std::vector<std::string> levelHashes;  // each race's level data, so a replay on other data is refused
  std::vector<std::int64_t> raceLengths;
  std::vector<nlohmann::json> reports;
  int autopilotTap = 0;  // 0 none, 1 pressed the start button, 2 released
  int tapLift = 0;       // 1 when the continue tap had to lift a held finger first

  Timing timing;
  double frameMs = 0;
  std::optional<double> lastDrawNow;

  std::int64_t frame() const { return host->runtime().time().frameCount; }
  std::string LevelHash() const {
    return headless::HashText(host->library().DataHash(host->levelName()));
  }

  // Taps the named action's button through the pointer, one half per step (as TapButton does).
  bool PressButton(const char* action, bool down) {
    auto* ui = host->scene().FindObjectOfType<game::UIManager>();
    if (!ui) return false;
    engine::GameObject* panel = std::string(action) == "UIManager.StartGame"
                                    ? ui->menuPanel.get()
                                    : ui->gameOverPanel.get();
    if (!panel) return false;
    std::vector<engine::UIButton*> buttons;
    panel->GetComponentsInChildren(buttons);
    for (engine::UIButton* b : buttons) {
      if (b->action != action) continue;
      engine::Input& input = host->runtime().input();
      auto r = engine::ScreenRectOf(*b, input.screenWidth(), input.screenHeight());
      if (down)
        input.PointerDown(r.centre.x, r.centre.y);
      else
        input.PointerUp(r.centre.x, r.centre.y);
      return true;
    }
    return false;
  }

  bool racing() const { return !endFrame.has_value(); }

  void BeforeStep() {
    if (!autopilot) return;
    std::int64_t f = frame();
    Phase phase = host->phase();
    if (waitingForMenu || f < startFrame) {
      // The game-over panel: tap it away once the report is in, as the simulator does.
      if (waitingForMenu && reportFrame && phase == Phase::GameOver) {
        // A finger still held from steering comes up first, as the simulator's tap does.
        engine::Input& input = host->runtime().input();
        if (f == *reportFrame && input.pointerHeld()) {
          input.PointerUp(input.pointerX(), input.pointerY());
          tapLift = 1;
          return;
        }
        if (f == *reportFrame + tapLift) PressButton("UIManager.LoadLevel", true);
        if (f == *reportFrame + tapLift + 1) PressButton("UIManager.LoadLevel", false);
      }
      return;
    }
    if (autopilotTap == 0) {
      if (PressButton("UIManager.StartGame", true)) autopilotTap = 1;
      return;
    }
    if (autopilotTap == 1) {
      PressButton("UIManager.StartGame", false);
      autopilotTap = 2;
      return;
    }
    if (racing() && phase != Phase::GameOver) {
      engine::Input& input = host->runtime().input();
      autopilot->Drive(host->scene(), input.screenWidth(), input.screenHeight(), input);
    }
  }

  void AfterStep() {
    std::int64_t f = frame();
    if (!tallied && reportFrame && f == *reportFrame + kReloadFrames) {
      storedBefore = host->preferences().GetInt("Level").value_or(0);
      before = host->Count();
      tallied = true;
    }
    if (waitingForMenu && tallied && host->phase() == Phase::Menu) {
      waitingForMenu = false;
      startFrame = f + kMenuFrames;
      endFrame.reset();
      autopilotTap = 0;
      tapLift = 0;
      if (autopilot) autopilot->NewRace();
    }
    if (waitingForMenu) return;
    if (f >= startFrame && !endFrame && host->phase() == Phase::GameOver) endFrame = f;
    if (endFrame && f == *endFrame + kSettleFrames) {
      reports.push_back(host->Report(storedBefore, before, f - startFrame));
      raceStarts.push_back(startFrame);
      levelHashes.push_back(LevelHash());
      raceLengths.push_back(f - startFrame);
      reportFrame = f;
      tallied = false;
      waitingForMenu = true;
      if (options.quitAfterRace) finished = true;
    }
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
    FlushPointer();
    BeforeStep();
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
  bool TakesInput() const {
    if (autopilot || finished) return false;
    return !(endFrame && !waitingForMenu);
  }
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
  impl->storedBefore = impl->initialProgress;
  impl->before = impl->host->Count();
  if (options.autopilot) impl->autopilot = std::make_unique<headless::Autopilot>(h.seed);
  return std::unique_ptr<GameLoop>(new GameLoop(std::move(impl)));
}

void GameLoop::PointerDown(float x, float y) {
  Impl& m = *impl_;
  if (m.paused) {
    Resume();
    m.swallow = true;
    return;
  }
  if (m.swallow || m.held || !m.TakesInput()) return;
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
    // The finger is off the screen while the game waits: the game hears it lift on resume.
    m.Queue(engine::PointerAction::Up, m.lastX, m.lastY);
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
  if (!m.waitingForMenu && !m.endFrame && m.frame() >= m.startFrame) {
    r.raceStarts.push_back(m.startFrame);
    r.levelHashes.push_back(m.LevelHash());
    lengths.push_back(m.frame() - m.startFrame);
  }
  r.races = std::max<int>(1, static_cast<int>(r.raceStarts.size()));
  std::int64_t longest = lengths.empty() ? 0 : *std::max_element(lengths.begin(), lengths.end());
  // The replay's time limit must not end a race the person finished.
  r.seconds = static_cast<float>(std::ceil(static_cast<double>(longest) / 60.0) + 10.0);
  r.events = m.host->events();
  return r;
}

}  // namespace frontend
