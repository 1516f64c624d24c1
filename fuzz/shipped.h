#pragma once
// The shipped assets, loaded once per fuzzing process: what fuzzed files are checked against.
#include <string>

#include "content/library.h"
#include "game/data/game_content.h"

inline content::Library& Shipped() {
  static auto library = [] {
    auto lib = game::MakeLibrary();
    content::Problems problems;
    lib->LoadAssets(std::string(TOWLINE_SOURCE_DIR) + "/assets", problems);
    return lib;
  }();
  return *library;
}
