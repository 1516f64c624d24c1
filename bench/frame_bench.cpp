// One autopilot race timed frame by frame, built natively and for node: bench/run web runs both
// on the same level and seed, checks that their race JSON is the same bytes and compares the
// median frames.
//   frame_bench (--level N | --level-file F) [--seed S] [--seconds T] [--report OUT]
//   frame_bench --write-stress-level F
// Prints one JSON line: frames, median and 99th percentile frame in microseconds, cars.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/data/game_content.h"
#include "platform/headless/session.h"
#include "stress_level.h"

namespace {

int Usage(const char* why) {
  std::fprintf(stderr,
               "frame_bench: %s\nusage: frame_bench (--level N | --level-file F) [--seed S] "
               "[--seconds T] [--report OUT]\n       frame_bench --write-stress-level F\n",
               why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  headless::SessionOptions o;
  o.assetsDir = game::DefaultAssetsDir();
  o.driver = headless::Driver::Autopilot;
  o.seed = 7;
  o.seconds = 600;
  std::string report;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return Usage(("missing value after " + a).c_str());
    std::string v = argv[++i];
    char* end = nullptr;
    if (a == "--level") {
      long n = std::strtol(v.c_str(), &end, 10);
      if (*end || n < 0) return Usage("--level: expected a level number");
      o.level = static_cast<int>(n);
    } else if (a == "--level-file") {
      o.levelFile = v;
    } else if (a == "--seed") {
      o.seed = std::strtoull(v.c_str(), &end, 10);
      if (*end) return Usage("--seed: expected a number");
    } else if (a == "--seconds") {
      o.seconds = std::strtof(v.c_str(), &end);
      if (*end || !(o.seconds > 0)) return Usage("--seconds: expected a positive number");
    } else if (a == "--report") {
      report = v;
    } else if (a == "--write-stress-level") {
      WriteStressLevel(v);
      return 0;
    } else {
      return Usage(("unknown option " + a).c_str());
    }
  }
  if (!o.level && !o.levelFile) return Usage("give --level or --level-file");

  std::vector<double> frames;
  frames.reserve(100000);
  std::chrono::steady_clock::time_point t0;
  o.beforeFrame = [&] { t0 = std::chrono::steady_clock::now(); };
  o.afterFrame = [&] {
    frames.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  };
  content::Problems problems;
  nlohmann::json result = headless::RunSession(o, problems);
  if (!problems.empty() || frames.empty()) {
    std::fprintf(stderr, "%s", problems.ToString().c_str());
    return 1;
  }
  if (!report.empty()) std::ofstream(report) << result.dump(2) << "\n";
  std::sort(frames.begin(), frames.end());
  auto at = [&](double q) {
    return frames[static_cast<std::size_t>(q * static_cast<double>(frames.size() - 1))] * 1e6;
  };
  std::printf("{\"frames\": %zu, \"medianUs\": %.2f, \"p99Us\": %.2f, \"cars\": %d}\n",
              frames.size(), at(0.5), at(0.99), result.value("cars", 0));
  return 0;
}
