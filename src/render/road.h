#pragma once
// The road's meshes, built once per level from the road's collision mesh (the strip the game
// rides on, gaps and all) and the spline: the textured surface, and the scenery that lines it
// (a slab edge, low kerbs, warning stripes and end faces at the gaps, the start line, the
// checkered finish band and its gantry).
#include <cstdint>
#include <vector>

#include "render/draw_list.h"
#include "render/mesh.h"

namespace render {

// A stretch of road drawn or left out as a whole: its indices in the surface and in the
// scenery, and a sphere around all of it.
struct RoadChunk {
  Vec3 centre{0};
  float radius = 0;
  std::uint32_t surfaceFirst = 0, surfaceCount = 0, sceneryFirst = 0, sceneryCount = 0;
};

// The surface has u across (0 left edge .. 1 right edge) and v along (kRoadPictureLength per
// 1). Both meshes list their triangles chunk by chunk along the road, the start line and the
// finish last.
struct RoadMeshes {
  MeshData surface, scenery;
  std::vector<RoadChunk> chunks;
};
RoadMeshes BuildRoad(const RoadDraw& road);

struct IndexRun {
  std::uint32_t first = 0, count = 0;
};
// The chunks the camera sees nearer than `fogEnd` (beyond it everything is the fog's colour),
// as runs of indices: neighbouring chunks make one run.
void VisibleRoad(const std::vector<RoadChunk>& chunks, const CameraView& camera, int width,
                 int height, float fogEnd, std::vector<IndexRun>& surface,
                 std::vector<IndexRun>& scenery);

}  // namespace render
