#pragma once
// `towline shot`: plays a race exactly as `sim` does and renders one moment of it to a PNG.
#include <cstdint>
#include <optional>
#include <string>

namespace app {

struct ShotOptions {
  std::optional<int> level;
  std::optional<std::string> levelFile;
  std::uint64_t seed = 1;
  bool autopilot = false;
  std::string skill = "expert";
  std::optional<std::string> inputFile;
  std::string at = "menu";  // "menu", "gameover" or seconds after the race starts
  std::string size = "1080x1920";
  std::string out;
  std::optional<std::string> report;  // JSON of what the picture shows, beside the PNG
  bool paused = false;                // a race picture with the pause panel up
};

// Exit codes as for the other commands: 0 written, 1 invalid input or no picture, 2 usage.
int RunShot(const ShotOptions& o);

}  // namespace app
