#pragma once
// The game's models, made in code. Each fits the unit box (-0.5..0.5 on every axis) and is
// scaled by its renderer's size, so a template's size is the model's bounding box.
#include <string_view>

#include "render/mesh.h"

namespace render {

enum class Model : int {
  Box,
  Sphere,
  Capsule,
  Cylinder,
  Sedan,
  Van,
  Truck,
  Board,
  Hook,
  Arrow,
  Ring,
  Burst,
  Cap,
  Helmet,
  Crown,
  Backpack,
  Scarf,
  Cape,
  Post,
  Tile,  // a flat 1 x 1 square in the xz plane, facing up
  Disk,  // a flat round disk of diameter 1 (blob shadows)
  Ball,  // a coarse sphere for small parts (joints, hands)
  // The cars seen from afar: a few boxes each (body, cabin, windows, wheels).
  SedanFar,
  VanFar,
  TruckFar,
  Count
};
inline constexpr int kModelCount = static_cast<int>(Model::Count);

// The model for a renderer's mesh name; unknown names draw as a box. "rider" and "road" are
// built elsewhere (a posed figure, the road surface).
Model ModelForMesh(std::string_view mesh);
MeshData BuildModel(Model m);

}  // namespace render
