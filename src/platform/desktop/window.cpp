#include "platform/desktop/window.h"

#include <SDL.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <vector>

#include "engine/durable_file.h"
#include "platform/desktop/pointer.h"
#include "platform/desktop/rumble_haptics.h"
#include "platform/desktop/sound_output.h"
#include "platform/desktop/window_icon.h"
#include "platform/frontend/key_finger.h"
#include "platform/frontend/pointer_owner.h"
#include "render/loaded_libraries.h"
#include "render/renderer.h"

namespace desktop {

namespace {

using Clock = std::chrono::steady_clock;
using Owner = frontend::PointerOwner;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Mean, median and 95th percentile of a list of milliseconds.
nlohmann::json Summary(std::vector<double> v) {
  // Without samples there is nothing to divide by or index, so the answer is zeros.
  if (v.empty()) return {{"mean", 0}, {"p50", 0}, {"p95", 0}};
  double sum = 0;
  for (double x : v) sum += x;
  std::sort(v.begin(), v.end());
  // With 100 values these are v[50] and v[95]; with an even count the median is the upper of the
  // two middle values, not their average.
  return {{"mean", sum / v.size()},
          {"p50", v[v.size() / 2]},
          {"p95", v[std::min(v.size() - 1, v.size() * 95 / 100)]}};
}

// Owns everything SDL gave out. The destructor goes from the dependent things to the library
// itself: controllers and context first, then the window, SDL_Quit last. Null handles are skipped,
// so Open may return halfway.
struct Sdl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  std::map<SDL_JoystickID, SDL_GameController*> controllers;
  ~Sdl() {
    for (auto& [id, c] : controllers) SDL_GameControllerClose(c);
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }
};

void SetIcon(SDL_Window* window) {
  IconPixels icon = WindowIconPixels();
  // SDL only reads the pixels, and copies them before this returns.
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(icon.rgb), icon.size, icon.size,
                                         24, icon.size * 3, SDL_PIXELFORMAT_RGB24);
  if (!surface) return;  // a window without an icon still plays
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

// Opens the window and its GL ES 3.0 context, or says why not.
std::string Open(Sdl& sdl, const WindowOptions& o) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if ((!display || !*display) && (!wayland || !*wayland) && (!driver || !*driver))
    return "no display: DISPLAY and WAYLAND_DISPLAY are unset";
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // fingers arrive as fingers only
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  const bool asked = driver && *driver;  // the user named a video driver: take it as it is
  const bool x11 = display && *display, way = wayland && *wayland;
  // Only the display systems the environment names are tried: SDL would otherwise settle for a
  // driver that shows nothing, and a Wayland probe without a compositor prints a complaint.
  if (!asked)
    SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 && way ? "wayland,x11" : (x11 ? "x11" : "wayland"));
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    if (asked) return std::string("no display: ") + SDL_GetError();
    return std::string("no display: ") +
           (x11 ? "DISPLAY=" + std::string(display) : "WAYLAND_DISPLAY=" + std::string(wayland)) +
           " cannot be opened";
  }
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);  // no controllers is fine
  // A closed terminal ends the game as a kill does: SDL turns SIGTERM into a quit, and the window
  // closes the way it does on a quit, so the recording and the progress are kept.
  struct sigaction term {};
  if (::sigaction(SIGTERM, nullptr, &term) == 0 && term.sa_handler != SIG_DFL &&
      term.sa_handler != SIG_IGN) {
    struct sigaction hangUp {};
    hangUp.sa_handler = [](int) { ::raise(SIGTERM); };
    sigemptyset(&hangUp.sa_mask);
    ::sigaction(SIGHUP, &hangUp, nullptr);
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  sdl.window = SDL_CreateWindow("Towline", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width,
                                o.height, flags);
  if (!sdl.window) return std::string("no window: ") + SDL_GetError();
  SetIcon(sdl.window);
  sdl.context = SDL_GL_CreateContext(sdl.window);
  if (!sdl.context) return std::string("no OpenGL ES 3.0 context: ") + SDL_GetError();
  SDL_GL_MakeCurrent(sdl.window, sdl.context);
  SDL_GL_SetSwapInterval(1);
  render::PinLoadedLibraries();
  return "";
}

// In pixels, which is what the game's screen and the GL viewport use; WindowSize below is in the
// points that mouse events use.
Size DrawableSize(SDL_Window* w) {
  Size s;
  SDL_GL_GetDrawableSize(w, &s.width, &s.height);
  return s;
}

Size WindowSize(SDL_Window* w) {
  Size s;
  SDL_GetWindowSize(w, &s.width, &s.height);
  return s;
}

class Window {
 public:
  Window(Sdl& sdl, frontend::GameLoop& loop, const WindowOptions& o, SoundOutput& sound)
      : sdl_(sdl), loop_(loop), options_(o), sound_(sound) {}

  void Run(render::Renderer& renderer) {
    const Clock::time_point begin = Clock::now();
    while (!quit_) {
      SDL_Event e;
      while (SDL_PollEvent(&e)) Handle(e);
      if (quit_) break;
      auto t0 = Clock::now();
      sound_.SetPaused(loop_.paused());
      frontend::FrameOutcome out = loop_.Frame(std::chrono::duration<double>(t0 - begin).count());
      auto t1 = Clock::now();
      if (out.steps > 0) stepMs_.push_back(Ms(t1 - t0) / out.steps);
      if (out.redraw) Draw(renderer);
      if (out.finished) break;
      if (options_.watch && !options_.watch(loop_)) break;
      if (loop_.paused()) sound_.WhilePaused();
      if (out.steps == 0 && !out.redraw) {
        // Nothing due: wait for the next step (or, paused, for an event, waking in time to keep
        // the soft music fed) without spinning.
        SDL_WaitEventTimeout(nullptr, !loop_.paused() ? 1 : sound_.deviceOpen() ? 20 : 100);
      }
    }
  }

  // Read by RunWindow after Run returns; stays empty if nothing was ever drawn.
  std::optional<double> firstFrameMs;
  std::vector<double> stepMs_, buildMs_, submitMs_, frameMs_;

  // Before each fixed step: the keys' finger moves, through the same pointer as mouse and touch.
  void KeysStep() {
    engine::PointerEvent tap = frontend::KeyTapPoint(loop_.host());
    for (const engine::PointerEvent& e :
         keys_.Step(loop_.screenWidth(), loop_.screenHeight(), tap.x, tap.y)) {
      switch (e.action) {
        case engine::PointerAction::Down:
          if (!pointer_.Down(Owner::kKeys, e.x, e.y)) {
            pointer_.Forget(Owner::kKeys);
            keys_.Reset();  // the mouse or a finger has the pointer
            return;
          }
          break;
        case engine::PointerAction::Move:
          pointer_.Move(Owner::kKeys, e.x, e.y);
          break;
        case engine::PointerAction::Up:
          pointer_.Up(Owner::kKeys, e.x, e.y);
          break;
        case engine::PointerAction::Cancel:  // keys are never taken away
          break;
      }
    }
  }

 private:
  // Arrows, A/D and the pad's d-pad steer fully; the stick by its tilt when no key does.
  void UpdateSteer() {
    float keys = (right_ ? 1.f : 0.f) - (left_ ? 1.f : 0.f) + (padRight_ ? 1.f : 0.f) -
                 (padLeft_ ? 1.f : 0.f);
    keys_.SetSteer(keys != 0 ? keys : stick_);
  }

  // Every press is let go: the game pauses, or the keys may come up where the window cannot hear.
  void LetGo() {
    pointer_.Forget();
    keys_.Reset();
    left_ = right_ = padLeft_ = padRight_ = false;
    stick_ = 0;
    UpdateSteer();
  }

  // Only a race pauses: on the menu or behind the result panel there is nothing to hold, and
  // the pause panel would be drawn over their buttons.
  bool RaceUnderWay() const { return loop_.host().phase() == headless::Phase::Race; }

  void PauseOrResume() {
    LetGo();
    if (loop_.paused())
      loop_.Resume();
    else if (RaceUnderWay())
      loop_.Pause();
  }

  // The hook key, the pad's A: a press while paused resumes, as a tap does.
  void HookKey() {
    if (loop_.paused())
      loop_.Resume();
    else
      keys_.Hook();
  }

  void ToggleFullscreen() {
    bool full = (SDL_GetWindowFlags(sdl_.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(sdl_.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }

  void Key(const SDL_KeyboardEvent& k, bool down) {
    switch (k.keysym.sym) {
      case SDLK_LEFT:
      case SDLK_a:
        left_ = down;
        UpdateSteer();
        return;
      case SDLK_RIGHT:
      case SDLK_d:
        right_ = down;
        UpdateSteer();
        return;
      default:
        break;
    }
    if (!down || k.repeat) return;
    switch (k.keysym.sym) {
      case SDLK_SPACE:
      case SDLK_UP:
        HookKey();
        break;
      case SDLK_ESCAPE:
        // On the menu there is nothing to pause: Escape leaves the game.
        if (loop_.host().phase() == headless::Phase::Menu && !loop_.paused())
          quit_ = true;
        else
          PauseOrResume();
        break;
      case SDLK_p:
        PauseOrResume();
        break;
      case SDLK_F11:
        ToggleFullscreen();
        break;
      case SDLK_RETURN:
        if (k.keysym.mod & KMOD_ALT) ToggleFullscreen();
        break;
      default:
        break;
    }
  }

  void PadButton(Uint8 button, bool down) {
    switch (button) {
      case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        padLeft_ = down;
        UpdateSteer();
        break;
      case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        padRight_ = down;
        UpdateSteer();
        break;
      case SDL_CONTROLLER_BUTTON_A:
        if (down) HookKey();
        break;
      case SDL_CONTROLLER_BUTTON_START:
        if (down) PauseOrResume();
        break;
      default:
        break;
    }
  }

  void PadAxis(Uint8 axis, Sint16 value) {
    if (axis != SDL_CONTROLLER_AXIS_LEFTX) return;
    // A resting stick is rarely at zero: a dead zone, then the rest of the throw as 0..1.
    constexpr float kDead = 0.2f;
    float v = std::clamp(static_cast<float>(value) / 32767.f, -1.f, 1.f);
    float mag = std::abs(v) < kDead ? 0.f : (std::abs(v) - kDead) / (1.f - kDead);
    stick_ = v < 0 ? -mag : mag;
    UpdateSteer();
  }

  void Draw(render::Renderer& renderer) {
    Size d = DrawableSize(sdl_.window);
    auto t0 = Clock::now();
    renderer.Draw(loop_.host().scene(), d.width, d.height, loop_.overlay());
    SDL_GL_SwapWindow(sdl_.window);
    auto t1 = Clock::now();
    const render::FrameStats& s = renderer.stats();
    loop_.NoteDrawTimes(s.buildMs, s.submitMs);
    buildMs_.push_back(s.buildMs);
    submitMs_.push_back(s.submitMs);
    frameMs_.push_back(Ms(t1 - t0));
    if (!firstFrameMs) firstFrameMs = Ms(t1 - options_.processStart);
  }

  // Both sizes are asked for at each event, so a resize or a change of display scale takes effect
  // at once.
  GamePoint Mouse(int x, int y) const {
    return FromWindow(static_cast<float>(x), static_cast<float>(y), WindowSize(sdl_.window),
                      DrawableSize(sdl_.window));
  }
  GamePoint Finger(float x, float y) const { return FromTouch(x, y, DrawableSize(sdl_.window)); }

  void Handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        quit_ = true;
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_FOCUS_LOST:
          case SDL_WINDOWEVENT_MINIMIZED:
          case SDL_WINDOWEVENT_HIDDEN:
            LetGo();
            if (RaceUnderWay()) loop_.Pause();
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED: {
            Size d = DrawableSize(sdl_.window);
            loop_.Resize(d.width, d.height);
            break;
          }
          case SDL_WINDOWEVENT_EXPOSED:
            loop_.Resize(DrawableSize(sdl_.window).width, DrawableSize(sdl_.window).height);
            break;
          default:
            break;
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        Key(e.key, e.type == SDL_KEYDOWN);
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        PadButton(e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN);
        break;
      case SDL_CONTROLLERAXISMOTION:
        PadAxis(e.caxis.axis, e.caxis.value);
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
          GamePoint p = Mouse(e.button.x, e.button.y);
          pointer_.Down(Owner::kMouse, p.x, p.y);
        }
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID) {
          GamePoint p = Mouse(e.motion.x, e.motion.y);
          pointer_.Move(Owner::kMouse, p.x, p.y);
        }
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
          GamePoint p = Mouse(e.button.x, e.button.y);
          pointer_.Up(Owner::kMouse, p.x, p.y);
        }
        break;
      case SDL_FINGERDOWN: {
        GamePoint p = Finger(e.tfinger.x, e.tfinger.y);
        pointer_.Down(e.tfinger.fingerId, p.x, p.y);
      } break;
      case SDL_FINGERMOTION: {
        GamePoint p = Finger(e.tfinger.x, e.tfinger.y);
        pointer_.Move(e.tfinger.fingerId, p.x, p.y);
      } break;
      case SDL_FINGERUP: {
        GamePoint p = Finger(e.tfinger.x, e.tfinger.y);
        pointer_.Up(e.tfinger.fingerId, p.x, p.y);
      } break;
      case SDL_CONTROLLERDEVICEADDED:
        if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which))
          sdl_.controllers[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c))] = c;
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        if (auto it = sdl_.controllers.find(e.cdevice.which); it != sdl_.controllers.end()) {
          SDL_GameControllerClose(it->second);
          sdl_.controllers.erase(it);
        }
        break;
      default:
        break;
    }
  }

  Sdl& sdl_;
  frontend::GameLoop& loop_;
  const WindowOptions& options_;
  SoundOutput& sound_;
  // Mouse, fingers and the keys' finger: one pointer for the game.
  Owner pointer_{[this](const engine::PointerEvent& e) {
    switch (e.action) {
      case engine::PointerAction::Down:
        loop_.PointerDown(e.x, e.y);
        break;
      case engine::PointerAction::Move:
        loop_.PointerMove(e.x, e.y);
        break;
      case engine::PointerAction::Up:
        loop_.PointerUp(e.x, e.y);
        break;
      case engine::PointerAction::Cancel:
        loop_.PointerCancel(e.x, e.y);
        break;
    }
  }};
  frontend::KeyFinger keys_;
  bool left_ = false, right_ = false, padLeft_ = false, padRight_ = false;
  float stick_ = 0;
  bool quit_ = false;
};

}  // namespace

WindowResult RunWindow(const WindowOptions& o, content::Problems& problems) {
  WindowResult result;
  auto since = [&o] { return Ms(Clock::now() - o.processStart); };
  nlohmann::json startup;  // milliseconds from process start to each stage's end
  // A recording that could never be put in place is refused before anyone plays.
  if (o.recordFile) {
    if (std::string refused = engine::RefuseToReplace(*o.recordFile); !refused.empty()) {
      problems.Add("--record", "", refused);
      result.exitCode = 1;
      return result;
    }
  }
  Sdl sdl;
  result.why = Open(sdl, o);
  startup["window"] = since();
  if (!result.why.empty()) return result;
  result.opened = true;

  RumbleHaptics rumble(o.loop.host.preferences, [&sdl](const Rumble& r) {
    for (auto& [id, c] : sdl.controllers) SDL_GameControllerRumble(c, r.low, r.high, r.ms);
  });
  frontend::LoopOptions lo = o.loop;
  Size drawable = DrawableSize(sdl.window);
  lo.host.screenWidth = drawable.width;
  lo.host.screenHeight = drawable.height;
  lo.host.haptics = &rumble;
  SoundOutput sound(o.loop.host.preferences);
  lo.afterStep = [&sound](headless::GameHost& host) { sound.AfterStep(host.scene()); };
  Window* window = nullptr;  // made once the loop is
  lo.beforeStep = [&window] {
    if (window) window->KeysStep();
  };
  auto loop = frontend::GameLoop::Create(lo, problems);
  if (!loop) {
    result.exitCode = 1;
    return result;
  }
  startup["game"] = since();
  auto renderer =
      render::Renderer::Create([](const char* name) { return SDL_GL_GetProcAddress(name); });
  startup["renderer"] = since();
  Window win(sdl, *loop, o, sound);
  window = &win;
  win.Run(*renderer);
  window = nullptr;

  if (o.recordFile) {
    std::string error =
        engine::WriteFileDurably(*o.recordFile, loop->recording().ToJson().dump() + "\n");
    if (!error.empty()) {
      problems.Add("--record", "", error);
      result.exitCode = 1;
    }
  }
  if (o.loop.quitAfterRace && !loop->reports().empty())
    std::cout << loop->reports().back().dump(2) << "\n";  // races given up come before it
  if (o.frameTimes) {
    nlohmann::json j = {{"screen", {loop->screenWidth(), loop->screenHeight()}},
                        {"frames", win.frameMs_.size()},
                        {"firstFrameMs", win.firstFrameMs.value_or(0)},
                        {"startupMs", startup},
                        {"stepMs", Summary(win.stepMs_)},
                        {"buildMs", Summary(win.buildMs_)},
                        {"submitMs", Summary(win.submitMs_)},
                        {"drawAndSwapMs", Summary(win.frameMs_)}};
    std::cerr << j.dump() << "\n";
  }
  return result;
}

}  // namespace desktop
