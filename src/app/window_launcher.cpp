// The headless program's play: hand the command line to the window program, which replaces
// this process. It sits beside `towline` in the build folder and in libexec once installed.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "app/window_play.h"
#include "game/data/game_content.h"

namespace app {

namespace fs = std::filesystem;

WindowPlay PlayInWindow(const PlayOptions& o, const WindowSettings&) {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {false, "cannot find the window program: " + ec.message(), 0};
  fs::path dir = self.parent_path();
#ifdef TOWLINE_INSTALLED_WINDOW
  fs::path candidates[] = {dir / "towline-window", dir / TOWLINE_INSTALLED_WINDOW};
#else
  fs::path candidates[] = {dir / "towline-window"};
#endif
  // The window plays on the data this program would have used, wherever that lies.
  ::setenv("TOWLINE_ASSETS", game::DefaultAssetsDir().c_str(), 0);
  std::vector<char*> argv;
  for (const std::string& a : o.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::string why = "no window program beside " + self.string();
  for (const fs::path& program : candidates) {
    if (!fs::exists(program, ec)) continue;
    std::fflush(nullptr);
    ::execv(program.c_str(), argv.data());
    why = "cannot start " + program.string() + ": " + std::strerror(errno);
  }
  return {false, why, 0};
}

}  // namespace app
