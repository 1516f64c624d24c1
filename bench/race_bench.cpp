// Race cost: full autopilot races on the longest shipped level and on a generated stress level
// (20 km road, 400 cars, 100 bots). Prints the CPU time per frame (median, 99th percentile,
// worst), the real-time factor and the peak memory.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/data/game_content.h"
#include "platform/headless/session.h"
#include "stress_level.h"

namespace fs = std::filesystem;

namespace {

struct Stats {
  double median, p99, worst, realTime;
  std::size_t frames;
};

Stats Race(headless::SessionOptions o) {
  std::vector<double> frames;
  frames.reserve(100000);
  std::chrono::steady_clock::time_point t0;
  o.beforeFrame = [&] { t0 = std::chrono::steady_clock::now(); };
  o.afterFrame = [&] {
    frames.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  };
  content::Problems problems;
  auto start = std::chrono::steady_clock::now();
  nlohmann::json result = headless::RunSession(o, problems);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!problems.empty()) {
    std::fprintf(stderr, "%s", problems.ToString().c_str());
    std::exit(1);
  }
  std::vector<double> sorted = frames;
  std::sort(sorted.begin(), sorted.end());
  auto at = [&](double q) { return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))]; };
  double game = static_cast<double>(frames.size()) / 60.0;
  std::printf("    %s after %.1f s of race, place %d\n", result.value("result", "none").c_str(),
              result.value("seconds", 0.0), result.value("place", 0));
  return {at(0.5), at(0.99), sorted.back(), game / wall, frames.size()};
}

void Print(const char* name, const Stats& s) {
  std::printf("%-28s frames %6zu  median %7.1f us  p99 %7.1f us  worst %7.2f ms  real-time x%.0f\n",
              name, s.frames, s.median * 1e6, s.p99 * 1e6, s.worst * 1e3, s.realTime);
}

}  // namespace

int main() {
  headless::SessionOptions base;
  base.assetsDir = game::DefaultAssetsDir();
  base.driver = headless::Driver::Autopilot;
  base.seconds = 600;

  // The longest shipped level by road length.
  auto lib = game::MakeLibrary();
  content::Problems problems;
  lib->LoadAssets(base.assetsDir, problems);
  int longest = 0;
  std::size_t mostPoints = 0;
  for (std::size_t i = 0; i < lib->levelNames().size(); ++i) {
    std::ifstream in(base.assetsDir / "levels" / (lib->levelNames()[i] + ".json"));
    auto j = nlohmann::json::parse(in);
    if (j["road"]["points"].size() > mostPoints) {
      mostPoints = j["road"]["points"].size();
      longest = static_cast<int>(i);
    }
  }
  std::printf("race benchmark (one core, fixed 1/60 s frames)\n");
  headless::SessionOptions shipped = base;
  shipped.level = longest;
  shipped.seed = 7;
  std::printf("  %s:\n", lib->levelNames()[static_cast<std::size_t>(longest)].c_str());
  Stats a = Race(shipped);
  Print("  longest shipped level", a);

  headless::SessionOptions stress = base;
  stress.levelFile = WriteStressLevel(fs::temp_directory_path() / "towline-stress-level.json");
  stress.seconds = 180;
  std::printf("  stress level (20 km, 400 cars, 100 bots):\n");
  Stats b = Race(stress);
  Print("  stress level", b);

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  std::printf("goals: median under 50 us (shipped) and 1 ms (stress); no frame over 16.7 ms: %s\n",
              a.median < 50e-6 && b.median < 1e-3 && a.worst < 16.7e-3 && b.worst < 16.7e-3 ? "met" : "NOT met");
  return 0;
}
