#pragma once
// The road's meshes, built once per level from the road's collision mesh (the strip the game
// rides on, gaps and all) and the spline: the textured surface, and the scenery that lines it
// (a slab edge, posts and rails, the start line, the checkered finish band and its gantry).
#include "render/draw_list.h"
#include "render/mesh.h"

namespace render {

// Surface with u across (0 left edge .. 1 right edge) and v along (kRoadPictureLength per 1).
MeshData BuildRoadSurface(const RoadDraw& road);
MeshData BuildRoadScenery(const RoadDraw& road);

}  // namespace render
