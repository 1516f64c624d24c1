#pragma once
// A level's looks (its sky, sea, road tint and sunlight) into the draw list.
#include "game/race/level_looks.h"
#include "render/draw_list.h"

namespace render {

void ApplyLooks(const game::Looks& looks, DrawList& list);

}  // namespace render
