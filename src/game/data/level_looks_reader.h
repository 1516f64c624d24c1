#pragma once
// Reads a level file's optional `looks` block, as strictly as the rest of the level.
#include "content/reader.h"
#include "game/race/level_looks.h"

namespace game {

// Reads `looks` from the level's top-level reader into `out`; absent keys keep their defaults.
void ReadLooks(content::Reader& level, Looks& out);

}  // namespace game
