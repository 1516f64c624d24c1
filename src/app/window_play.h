#pragma once
// Playing in a window. The window, its GL context and its sound come from SDL2, which loads
// X11, Wayland, ALSA and PulseAudio: only the window program links them, so that the headless
// commands start without them. `towline` hands a play that wants a window to that program
// (the same command line, the same process); the window program plays it itself.
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/commands.h"

namespace app {

struct WindowPlay {
  bool opened = false;  // false: no window (`why` says why); the caller plays headless
  std::string why;
  int exitCode = 0;
};

struct WindowSettings {
  std::filesystem::path prefs;
  int width = 540, height = 960;  // points
  std::uint64_t seed = 0;
};

WindowPlay PlayInWindow(const PlayOptions& o, const WindowSettings& s);

}  // namespace app
