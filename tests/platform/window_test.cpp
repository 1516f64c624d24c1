// The game in a real SDL window (run under Xvfb): mouse clicks, drags, focus and keys arrive
// as SDL events pushed into SDL's own queue, exactly where the window reads them.
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "engine/game_object.h"
#include "engine/runtime.h"
#include "engine/ui_input.h"
#include "game/race/game_manager.h"
#include "game/race/pause_layout.h"
#include "game/riders/player_controller.h"
#include "platform/desktop/window.h"
#include "spline/road_spline.h"

namespace {

namespace fs = std::filesystem;
using frontend::GameLoop;
using headless::Phase;

// Game pixels (origin bottom-left) to window points (origin top-left).
SDL_Point ToWindow(float x, float y) {
  // The window is found through the current GL context, so this and the push helpers work only
  // from a step of a running script.
  SDL_Window* w = SDL_GL_GetCurrentWindow();
  int ww = 0, wh = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(w, &ww, &wh);
  SDL_GL_GetDrawableSize(w, &dw, &dh);
  // Scales by window size over drawable size and flips y. With a 1080x1920 drawable in a 540x960
  // window, game point (270, 300) becomes x = 135 and y = (1920 - 300) / 2 = 810. The cast drops
  // fractions, so a point can land up to one window point off.
  return {static_cast<int>(x * ww / dw), static_cast<int>((dh - y) * wh / dh)};
}

// Takes game pixels, like the scene's own button positions, and fills the part of the event union
// that fits the type: motion or button.
void PushMouse(Uint32 type, float x, float y) {
  SDL_Point p = ToWindow(x, y);
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    e.motion.x = p.x;
    e.motion.y = p.y;
    // Marks the left button as held during the move, as SDL reports a real drag.
    e.motion.state = SDL_BUTTON_LMASK;
  } else {
    e.button.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = p.x;
    e.button.y = p.y;
  }
  // SDL copies the event into its queue, so the local one may go. The loop sees it only when it
  // next reads the queue, which is why steps wait before they check a result.
  SDL_PushEvent(&e);
}

void PushWindowEvent(Uint8 event) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  e.window.event = event;
  SDL_PushEvent(&e);
}

void PushKey(SDL_Keycode key, bool down = true, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
}

// A key pressed and let go.
void TapKey(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
  PushKey(key, true, mod);
  PushKey(key, false, mod);
}

bool Fullscreen() {
  return (SDL_GetWindowFlags(SDL_GL_GetCurrentWindow()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

// SDL gives finger positions as fractions of the window from 0 to 1, with y counted from the top,
// so these do not go through ToWindow.
void PushFinger(Uint32 type, SDL_FingerID finger, float nx, float ny) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = 1;
  e.tfinger.fingerId = finger;
  e.tfinger.x = nx;
  e.tfinger.y = ny;
  e.tfinger.pressure = 1;
  SDL_PushEvent(&e);
}

// A script of steps, each run on the loop's passes until it says it is done.
using Step = std::function<bool(GameLoop&)>;

// The window calls Run once on each pass. Steps that are done follow one another within the same
// pass, and the first that is not is asked again on the next. Two actions with no wait between
// them therefore happen with no game frame in between.
struct Script {
  std::vector<Step> steps;
  std::size_t next = 0;
  int passes = 0;
  std::string stuck;  // where the script gave up
  bool quitSent = false;
  // Once every step is done, the window is closed as a person closes it: SDL's quit event.
  bool Run(GameLoop& loop) {
    // The limit is 5400 passes, about 90 seconds at 60 a second. It keeps a step that never
    // finishes from hanging the test: returning false ends the run, and stuck says where it was.
    if (++passes > 60 * 90) {
      stuck = quitSent ? "the quit event" : "step " + std::to_string(next);
      return false;
    }
    while (next < steps.size() && steps[next](loop)) ++next;
    // The quit goes out once, and Run keeps returning true, so the window has to close through its
    // own handling of the event. The pass limit still covers a quit that is ignored.
    if (next == steps.size() && !quitSent) {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
      quitSent = true;
    }
    return true;
  }
};

// Game frames, not passes: the number stands still while the loop is paused.
std::int64_t Frame(GameLoop& l) {
  return l.host().runtime().time().frameCount;
}

// The centre is in game pixels, ready for PushMouse, and follows the current screen size because
// it is worked out at each call.
engine::Vec2 StartButton(GameLoop& l) {
  for (engine::UIButton* b : l.host().scene().FindObjectsOfType<engine::UIButton>())
    if (b->action == "UIManager.StartGame")
      return engine::ScreenRectOf(*b, l.screenWidth(), l.screenHeight()).centre;
  return {};
}

// Follows the GameManager without a check, so call it only once the race is on.
game::PlayerController& Player(GameLoop& l) {
  return *l.host().scene().FindObjectOfType<game::GameManager>()->player;
}

// Projects the rider onto the road's centre line and measures along the road's right there, so the
// result holds in bends too. It is negative on the left.
float RiderOffset(GameLoop& l) {
  auto& gm = *l.host().scene().FindObjectOfType<game::GameManager>();
  engine::Vec3 p = gm.player->transform().position();
  spline::Sample s = gm.spline->Project(p);
  return glm::dot(p - s.position, s.right());
}

// Waits `n` frames of the game from the first time it is asked.
Step WaitFrames(int n) {
  // The target frame sits behind a shared pointer because steps are copied when they are put into
  // a script, and the copies must share it. -1 means the wait has not begun.
  auto until = std::make_shared<std::int64_t>(-1);
  return [until, n](GameLoop& l) {
    // Asked first at frame 100 with n = 20, it is done at frame 120. With n = 0 it is done at
    // once, even in a paused game where no frame would come.
    if (*until < 0) *until = Frame(l) + n;
    return Frame(l) >= *until;
  };
}

// Makes a step of an action that needs no waiting: it runs once and is done.
Step Do(std::function<void(GameLoop&)> f) {
  return [f](GameLoop& l) {
    f(l);
    return true;
  };
}

// Clicks the start button with real mouse events.
std::vector<Step> ClickStart() {
  // The two frames between press and release let the game see the button held before it is let go.
  // The last step waits for the race itself, so steps added after these can count on it.
  return {WaitFrames(10), Do([](GameLoop& l) {
            engine::Vec2 c = StartButton(l);
            PushMouse(SDL_MOUSEBUTTONDOWN, c.x, c.y);
          }),
          WaitFrames(2), Do([](GameLoop& l) {
            engine::Vec2 c = StartButton(l);
            PushMouse(SDL_MOUSEBUTTONUP, c.x, c.y);
          }),
          [](GameLoop& l) { return l.host().phase() == Phase::Race; }};
}

desktop::WindowOptions Options(Script& script) {
  desktop::WindowOptions o;
  o.loop.host.assetsDir = fs::path(TOWLINE_SOURCE_DIR) / "assets";
  o.loop.host.seed = 5;
  o.loop.host.level = 0;
  // The script is held by reference and keeps its progress between passes, so it must outlive the
  // run.
  o.watch = [&script](GameLoop& l) { return script.Run(l); };
  return o;
}

// RunWindow returns only when the window closes, so the checks below see the finished script. A
// failed ASSERT leaves this helper but not the test that called it.
void RunScript(Script& script) {
  desktop::WindowOptions o = Options(script);
  content::Problems problems;
  desktop::WindowResult r = desktop::RunWindow(o, problems);
  ASSERT_TRUE(r.opened) << r.why;
  EXPECT_TRUE(problems.empty()) << problems.ToString();
  EXPECT_EQ(r.exitCode, 0);
  // Having no step left is not enough: the quit event must also have ended the run, or stuck would
  // be filled.
  EXPECT_EQ(script.next, script.steps.size()) << "stuck at " << script.stuck;
  EXPECT_TRUE(script.stuck.empty()) << "stuck at " << script.stuck;
}

TEST(WindowTest, ClickToStartReleaseOnAHighlightToHookDragRightToTurnRight) {
  Script script;
  script.steps = ClickStart();
  // The steps write to these variables by reference while RunScript runs, so they live in the test
  // and not in the steps.
  float offset = 0;
  bool attached = false;
  engine::Vec2 hold(270, 300);
  std::vector<Step> race = {
      WaitFrames(20),
      Do([&](GameLoop& l) {
        offset = RiderOffset(l);
        PushMouse(SDL_MOUSEBUTTONDOWN, hold.x, hold.y);
        // Ten moves of 15 pixels take the pointer from x = 270 to 420 within one pass, all queued
        // behind the press.
        for (int i = 1; i <= 10; ++i) PushMouse(SDL_MOUSEMOTION, hold.x + 15.f * i, hold.y);
      }),
      WaitFrames(30),
      [&](GameLoop& l) {
        // Compares with the offset taken just before the press, because the rider need not start
        // on the centre line. The step returns true either way, so a miss is reported once and the
        // ride goes on.
        EXPECT_GT(RiderOffset(l), offset + 0.5f) << "a drag to the right turns the rider right";
        return true;
      },
      // Back to where the finger went down: the rider faces the way it did.
      Do([&](GameLoop&) { PushMouse(SDL_MOUSEMOTION, hold.x, hold.y); }),
      // Ride on until a car or a bot ahead lights up, then let go.
      [](GameLoop& l) { return Player(l).selectedHookable.get() != nullptr; },
      Do([&](GameLoop&) { PushMouse(SDL_MOUSEBUTTONUP, hold.x, hold.y); }),
      WaitFrames(2),
      Do([&](GameLoop& l) { attached = Player(l).state == game::PlayerBase::State::Attached; }),
  };
  script.steps.insert(script.steps.end(), race.begin(), race.end());
  RunScript(script);
  EXPECT_TRUE(attached) << "a release with a target highlighted attaches";
}

// Pauses twice, first by losing focus and then with Escape, and resumes once with a click and once
// with the P key.
TEST(WindowTest, FocusLossAndThePauseKeysHoldTheGameAndAClickResumes) {
  Script script;
  script.steps = ClickStart();
  std::int64_t at = 0;
  int pausedPasses = 0;
  std::vector<Step> pause = {
      WaitFrames(10),
      Do([](GameLoop&) { PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST); }),
      [&](GameLoop& l) {
        // Written again on each pass until the pause shows, so it ends up as the frame the game
        // stopped at.
        at = Frame(l);
        return l.paused();
      },
      // While unfocused, passes go by and no frame advances.
      [&](GameLoop& l) {
        // Checked on eight passes in a row. It counts passes and not frames, since a wait for game
        // frames would never end here.
        EXPECT_EQ(Frame(l), at);
        return ++pausedPasses == 8;
      },
      Do([](GameLoop&) {
        PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
        PushMouse(SDL_MOUSEBUTTONDOWN, 100, 100);
        PushMouse(SDL_MOUSEBUTTONUP, 100, 100);
      }),
      [](GameLoop& l) { return !l.paused(); },
      WaitFrames(5),
      Do([](GameLoop&) { PushKey(SDLK_ESCAPE); }),
      [&](GameLoop& l) {
        // The key is only queued by the step before, so this is asked until the loop has read it.
        at = Frame(l);
        return l.paused();
      },
      WaitFrames(0),
      Do([](GameLoop&) { PushKey(SDLK_p); }),
      [](GameLoop& l) { return !l.paused(); },
      WaitFrames(5),
  };
  script.steps.insert(script.steps.end(), pause.begin(), pause.end());
  RunScript(script);
  EXPECT_GE(pausedPasses, 8);
}

// Only a race pauses: on the menu and behind the result panel, the pause keys and a lost focus
// leave the screen as it is (the pause panel would cover its buttons), and Escape on the result
// panel does not close the window.
TEST(WindowTest, NothingPausesOnTheMenuOrBehindTheResultPanel) {
  // Each ask on its own (two would undo each other), then a few passes of the loop.
  auto asks = [](std::vector<std::function<void()>> pushes) {
    std::vector<Step> steps;
    for (auto& push : pushes) {
      auto passes = std::make_shared<int>(0);
      steps.push_back(Do([push](GameLoop&) { push(); }));
      steps.push_back([passes](GameLoop& l) {
        if (++*passes < 4) return false;
        EXPECT_FALSE(l.paused()) << "phase " << static_cast<int>(l.host().phase());
        l.Resume();  // a paused window waits for events: the script would stall
        return true;
      });
    }
    return steps;
  };
  auto focusLost = [] { PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST); };
  auto keyP = [] { TapKey(SDLK_p); };
  Script script;
  script.steps = {WaitFrames(10)};
  for (auto part :
       {asks({focusLost, keyP}), ClickStart(),
        std::vector<Step>{
            // A long drag to the right takes the rider off the road: the race ends.
            Do([](GameLoop&) {
              PushMouse(SDL_MOUSEBUTTONDOWN, 270, 300);
              for (int i = 1; i <= 10; ++i) PushMouse(SDL_MOUSEMOTION, 270 + 20.f * i, 300);
            }),
            [](GameLoop& l) { return l.host().phase() == Phase::GameOver; },
            Do([](GameLoop&) { PushMouse(SDL_MOUSEBUTTONUP, 470, 300); }),
        },
        asks({focusLost, keyP, [] { TapKey(SDLK_ESCAPE); }}),
        std::vector<Step>{[](GameLoop& l) { return l.host().phase() == Phase::GameOver; }}})
    script.steps.insert(script.steps.end(), part.begin(), part.end());
  RunScript(script);
}

// The pause button and the panel's RESTART by mouse clicks: the level again, from its menu.
TEST(WindowTest, ThePauseButtonAndRestartAreClickedWhereTheyAreDrawn) {
  Script script;
  script.steps = ClickStart();
  std::string level;
  auto click = [](const engine::ScreenRect& r) {
    PushMouse(SDL_MOUSEBUTTONDOWN, r.centre.x, r.centre.y);
    PushMouse(SDL_MOUSEBUTTONUP, r.centre.x, r.centre.y);
  };
  auto layout = [](GameLoop& l) { return game::LayOutPause(l.screenWidth(), l.screenHeight()); };
  std::vector<Step> restart = {
      WaitFrames(30),
      Do([&](GameLoop& l) {
        level = l.host().levelName();
        click(layout(l).button);
      }),
      [](GameLoop& l) { return l.paused(); },
      Do([&](GameLoop& l) { click(layout(l).restart); }),
      [](GameLoop& l) { return l.host().phase() == Phase::Menu && !l.paused(); },
      [&](GameLoop& l) {
        EXPECT_EQ(l.host().levelName(), level);
        EXPECT_EQ(l.reports().size(), 1u);
        EXPECT_EQ(l.reports().at(0)["result"], "restart");
        return true;
      },
  };
  script.steps.insert(script.steps.end(), restart.begin(), restart.end());
  RunScript(script);
}

}  // namespace

namespace {

TEST(WindowTest, TheFirstFingerDownOwnsThePointerUntilItLifts) {
  Script script;
  script.steps = ClickStart();
  // The start button was clicked with the mouse first, so the event list is not empty. This
  // remembers where the touches begin.
  std::size_t seen = 0;
  std::vector<headless::RecordedEvent> events;
  float w = 0, h = 0;
  std::vector<Step> touch = {
      WaitFrames(5),
      Do([&](GameLoop& l) {
        seen = l.host().events().size();
        PushFinger(SDL_FINGERDOWN, 1, 0.5f, 0.75f);
        PushFinger(SDL_FINGERDOWN, 2, 0.9f, 0.75f);  // a second finger: ignored
      }),
      WaitFrames(2),
      Do([](GameLoop&) {
        // The second finger's move goes first, and so does its lift below. If either counted,
        // there would be more than three events, or the pointer would go up too early.
        PushFinger(SDL_FINGERMOTION, 2, 0.1f, 0.75f);
        PushFinger(SDL_FINGERMOTION, 1, 0.6f, 0.75f);
      }),
      WaitFrames(2),
      Do([](GameLoop&) {
        PushFinger(SDL_FINGERUP, 2, 0.1f, 0.75f);
        PushFinger(SDL_FINGERUP, 1, 0.6f, 0.75f);
      }),
      WaitFrames(2),
      Do([&](GameLoop& l) {
        // Copied out while the window is still open, because the loop is handed to the steps and
        // not to the test. The screen size is taken along for the same reason.
        events.assign(l.host().events().begin() + static_cast<std::ptrdiff_t>(seen),
                      l.host().events().end());
        w = static_cast<float>(l.screenWidth());
        h = static_cast<float>(l.screenHeight());
      }),
  };
  script.steps.insert(script.steps.end(), touch.begin(), touch.end());
  // Runs the window directly instead of through RunScript, since recording has to be switched on
  // in the options first.
  desktop::WindowOptions o = Options(script);
  o.loop.record = true;
  content::Problems problems;
  ASSERT_TRUE(desktop::RunWindow(o, problems).opened);
  // Six finger events went in and three come out: the first finger's press, move and lift.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].action, "down");
  EXPECT_EQ(events[1].action, "drag");
  EXPECT_EQ(events[2].action, "up");
  // Three quarters of the way down the window is a quarter of the way up the game's screen.
  EXPECT_FLOAT_EQ(events[0].x, 0.5f * w);
  EXPECT_FLOAT_EQ(events[0].y, 0.25f * h);
  // 0.6 is where the first finger moved to. The second finger's move would have put the pointer at
  // 0.1.
  EXPECT_FLOAT_EQ(events[1].x, 0.6f * w);
}

}  // namespace

namespace {

// The keyboard plays as the finger does: Space taps the start button, the right arrow turns
// the rider right, Space hooks what lights up; Escape pauses the race and resumes it; F11 and
// Alt+Enter switch fullscreen on and off.
TEST(WindowTest, KeysStartSteerAndHookAsTheFingerDoesAndSwitchFullscreen) {
  Script script;
  float offset = 0;
  bool attached = false, fullByF11 = true, fullByAltEnter = false;
  std::vector<headless::RecordedEvent> events;
  script.steps = {
      WaitFrames(10),
      Do([](GameLoop&) { TapKey(SDLK_SPACE); }),
      [](GameLoop& l) { return l.host().phase() == Phase::Race; },
      WaitFrames(20),
      Do([&](GameLoop& l) {
        offset = RiderOffset(l);
        PushKey(SDLK_RIGHT);
      }),
      WaitFrames(30),
      [&](GameLoop& l) {
        EXPECT_GT(RiderOffset(l), offset + 0.5f) << "the right arrow turns the rider right";
        PushKey(SDLK_RIGHT, false);
        return true;
      },
      [](GameLoop& l) { return Player(l).selectedHookable.get() != nullptr; },
      Do([](GameLoop&) { TapKey(SDLK_SPACE); }),
      WaitFrames(3),
      Do([&](GameLoop& l) { attached = Player(l).state == game::PlayerBase::State::Attached; }),
      Do([](GameLoop&) { TapKey(SDLK_ESCAPE); }),
      [](GameLoop& l) { return l.paused(); },
      Do([](GameLoop&) { TapKey(SDLK_ESCAPE); }),
      [](GameLoop& l) { return !l.paused(); },
      Do([](GameLoop&) { TapKey(SDLK_F11); }),
      WaitFrames(2),
      Do([&](GameLoop&) {
        fullByF11 = Fullscreen();
        TapKey(SDLK_RETURN, KMOD_LALT);
      }),
      WaitFrames(2),
      Do([&](GameLoop& l) {
        fullByAltEnter = Fullscreen();
        events = l.host().events();
      }),
  };
  desktop::WindowOptions o = Options(script);
  o.loop.record = true;
  content::Problems problems;
  desktop::WindowResult r = desktop::RunWindow(o, problems);
  ASSERT_TRUE(r.opened) << r.why;
  EXPECT_TRUE(script.stuck.empty()) << "stuck at " << script.stuck;
  EXPECT_TRUE(attached) << "Space with a target highlighted attaches";
  EXPECT_TRUE(fullByF11);
  EXPECT_FALSE(fullByAltEnter) << "Alt+Enter switches fullscreen back off";
  // The keys reach the game, and so the recording, as pointer events.
  int drags = 0;
  for (const auto& e : events) drags += e.action == "drag";
  EXPECT_GT(drags, 10);
}

// On the menu Escape leaves the game: the window closes without a quit event.
TEST(WindowTest, EscapeOnTheMenuCloses) {
  Script script;
  script.steps = {WaitFrames(10), Do([](GameLoop&) { TapKey(SDLK_ESCAPE); }),
                  [](GameLoop&) { return false; }};  // never done: only Escape can close
  content::Problems problems;
  desktop::WindowResult r = desktop::RunWindow(Options(script), problems);
  ASSERT_TRUE(r.opened) << r.why;
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(script.next, 2u);
  EXPECT_TRUE(script.stuck.empty()) << "the window stayed open";
}

}  // namespace
