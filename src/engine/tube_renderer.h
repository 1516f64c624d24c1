#pragma once
// Builds a tube mesh around a list of world-space points: a ring of `sides` vertices of
// `radius` around each point, joined ring to ring. Rebuilt on request; nothing is drawn while
// the component is disabled; fewer than two points give no mesh.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/component.h"
#include "engine/renderer.h"

namespace engine {

class TubeRenderer : public Component {
 public:
  int sides = 6;
  float radius = 0.06f;
  MaterialRef material;

  // Both copy into the storage the tube already has.
  void SetPoints(const std::vector<Vec3>& worldPoints) {
    points_.assign(worldPoints.begin(), worldPoints.end());
  }
  void SetPoints(std::initializer_list<Vec3> worldPoints) { points_.assign(worldPoints); }
  const std::vector<Vec3>& points() const { return points_; }
  // Room for that many points, so that setting and rebuilding them up to it, and building the
  // mesh around them with the sides set now, never allocates.
  void ReservePoints(std::size_t n) {
    points_.reserve(n);
    built_.reserve(n);
    const std::size_t k = static_cast<std::size_t>(sides > 3 ? sides : 3);
    vertices_.reserve(n * k);
    indices_.reserve(n > 0 ? (n - 1) * k * 6 : 0);
  }
  // Asks for the mesh around the current points; it is built when someone reads it (the front
  // end, once per drawn frame), so a headless race pays nothing for it.
  void Rebuild() {
    ++rebuilds_;
    built_ = points_;
    dirty_ = true;
  }
  int rebuilds() const { return rebuilds_; }

  // The mesh of the last rebuild, in world space.
  const std::vector<Vec3>& vertices() const {
    Build();
    return vertices_;
  }
  const std::vector<std::uint32_t>& indices() const {
    Build();
    return indices_;
  }
  bool drawn() const { return isActiveAndEnabled() && !indices().empty(); }

 private:
  void Build() const;
  std::vector<Vec3> points_;
  mutable std::vector<Vec3> built_;  // the points of the last rebuild
  mutable std::vector<Vec3> vertices_;
  mutable std::vector<std::uint32_t> indices_;
  mutable bool dirty_ = false;
  int rebuilds_ = 0;
};

}  // namespace engine
