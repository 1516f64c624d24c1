#pragma once
// The generated stress level of the race benchmarks: a winding, rolling 20 km road with 400 cars
// and 100 bots. It uses the C library's sin and cos, so a WebAssembly build reads the file the
// native build wrote instead of making its own.
#include <cmath>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

inline std::filesystem::path WriteStressLevel(const std::filesystem::path& file) {
  // 50-unit car spacing gives 400 cars.
  nlohmann::json points = nlohmann::json::array();
  double x = 0, z = 0, heading = 0;
  for (int i = 0; i <= 800; ++i) {
    points.push_back({x, 8 * std::sin(i * 0.05), z});
    heading = 0.6 * std::sin(i * 0.013);
    x += 25 * std::sin(heading);
    z += 25 * std::cos(heading);
  }
  nlohmann::json level = {{"road", {{"points", points}}},
                          {"vehicleManager",
                           {{"laneCount", 5},
                            {"roadWidth", 28},
                            {"minMaxSpawnCarDistance", {50, 50}},
                            {"carTemplates", {"car_sedan", "car_van", "car_truck"}}}},
                          {"botManager",
                           {{"botCount", 100},
                            {"minMaxBotDistance", {40, 70}},
                            {"botTemplate", "bot"},
                            {"botColors", {"bot_red", "bot_green", "bot_yellow"}}}},
                          {"player", {{"template", "player"}}}};
  std::ofstream(file) << level.dump();
  return file;
}
