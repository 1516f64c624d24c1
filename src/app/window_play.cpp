// The window program's play: the SDL window itself.
#include "app/window_play.h"

#include <chrono>
#include <iostream>
#include <memory>

#include "engine/file_services.h"
#include "game/data/game_content.h"
#include "game/race/settings.h"
#include "platform/desktop/window.h"

namespace app {

namespace {
// As early as the process can note it: the start of the time to the first drawn frame.
const std::chrono::steady_clock::time_point kProcessStart = std::chrono::steady_clock::now();
}  // namespace

WindowPlay PlayInWindow(const PlayOptions& o, const WindowSettings& s) {
  desktop::WindowOptions w;
  w.width = s.width;
  w.height = s.height;
  engine::FilePreferences prefs(s.prefs, game::PreferenceKeys());
  if (!prefs.loadProblem().empty()) std::cerr << prefs.loadProblem() << "\n";
  // The play log beside the save, unless its setting is off.
  std::unique_ptr<engine::Analytics> analytics;
  if (game::SettingOn(&prefs, game::kAnalyticsSetting))
    analytics =
        std::make_unique<engine::FileAnalytics>(s.prefs.parent_path() / "analytics.jsonl", nullptr);
  w.fullscreen = o.fullscreen;
  w.frameTimes = o.frameTimes;
  w.processStart = kProcessStart;
  if (o.recordFile) w.recordFile = std::filesystem::path(*o.recordFile);
  w.loop.autopilot = o.autopilot;
  w.loop.quitAfterRace = o.quitAfterRace;
  w.loop.record = o.recordFile.has_value();
  headless::HostOptions& h = w.loop.host;
  h.seed = s.seed;
  h.level = o.level;
  if (o.levelFile) h.levelFile = std::filesystem::path(*o.levelFile);
  h.assetsDir = game::DefaultAssetsDir();
  h.preferences = &prefs;
  h.analytics = analytics.get();
  content::Problems problems;
  desktop::WindowResult r = desktop::RunWindow(w, problems);
  if (!problems.empty()) {
    for (const auto& p : problems.list()) std::cerr << p.ToString() << "\n";
    return {true, "", 1};
  }
  return {r.opened, r.why, r.exitCode};
}

}  // namespace app
