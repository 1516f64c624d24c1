/*
 * Reads every level's JSON from the assets folder and counts its road points, giving the index in
 * the library's level names together with the name.
 */
#pragma once
// The longest shipped level by road points: the level the frame benchmarks play.
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "content/library.h"
#include "game/data/game_content.h"

struct ShippedLevel {
  int index = 0;
  std::string name;
};

inline ShippedLevel LongestShippedLevel(const std::filesystem::path& assetsDir) {
  auto lib = game::MakeLibrary();
  content::Problems problems;
  lib->LoadAssets(assetsDir, problems);
  int longest = 0;
  std::size_t mostPoints = 0;
  for (std::size_t i = 0; i < lib->levelNames().size(); ++i) {
    std::ifstream in(assetsDir / "levels" / (lib->levelNames()[i] + ".json"));
    auto j = nlohmann::json::parse(in);
    // Strictly greater, so the earlier level wins a tie: counts of 300, 500, 500 give index 1.
    if (j["road"]["points"].size() > mostPoints) {
      mostPoints = j["road"]["points"].size();
      longest = static_cast<int>(i);
    }
  }
  // With no levels the index is still 0, and only the empty name tells.
  return {longest,
          lib->levelNames().empty() ? "" : lib->levelNames()[static_cast<std::size_t>(longest)]};
}
