#pragma once
// The game in a desktop window (SDL2, OpenGL ES 3.0): the platform end of the shared frame
// loop. Turns window, mouse, touch, key and controller events into the loop's calls, draws
// what the loop steps, and rumbles a connected controller for the game's pulses.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "content/problems.h"
#include "platform/frontend/game_loop.h"

namespace desktop {

struct WindowOptions {
  frontend::LoopOptions loop;     // its host's screen size is set from the window
  int width = 540, height = 960;  // window points
  bool fullscreen = false;
  std::optional<std::filesystem::path> recordFile;
  bool frameTimes = false;  // print the frame-time summary to stderr at exit
  std::chrono::steady_clock::time_point processStart = std::chrono::steady_clock::now();
  // Called after every pass of the loop (tests drive the window through SDL's queue from
  // here); returning false closes the window.
  std::function<bool(frontend::GameLoop&)> watch;
};

struct WindowResult {
  bool opened = false;  // false: there is no display here (`why` says what failed)
  std::string why;
  int exitCode = 0;
};

// Plays until the window closes (or the first race ends with quitAfterRace, printing its JSON
// to stdout). Bad data lands in `problems` with exit code 1.
WindowResult RunWindow(const WindowOptions& options, content::Problems& problems);

}  // namespace desktop
