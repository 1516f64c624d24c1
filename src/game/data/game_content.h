#pragma once
// The game's data bindings: which components a data file may name and with which fields, the
// level format, and the actions scene buttons may be bound to.
#include <filesystem>
#include <memory>

#include "content/library.h"
#include "content/object_tree.h"

namespace game {

// The registry of every component type the data may use.
const content::ComponentRegistry& GameRegistry();

// A library that knows the game's components, levels and button actions.
std::unique_ptr<content::Library> MakeLibrary();

// The assets folder: $TOWLINE_ASSETS if set, else the installed one beside the program
// (../share/towline/assets from its folder), else the source tree's.
std::filesystem::path DefaultAssetsDir();

}  // namespace game
