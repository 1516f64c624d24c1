#pragma once
// Builds a tube mesh around a list of world-space points: a ring of `sides` vertices of
// `radius` around each point, joined ring to ring. Rebuilt on request; nothing is drawn while
// the component is disabled; fewer than two points give no mesh. The points may be given as a
// source that works them out only when they are read (the picture reads the tubes it may see).
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/component.h"
#include "engine/renderer.h"

namespace engine {

// Points worked out when read, and a sphere they all lie in, known beforehand.
class TubePoints {
 public:
  virtual ~TubePoints() = default;
  virtual void Fill(std::vector<Vec3>& out) const = 0;
};

class TubeRenderer : public Component {
 public:
  int sides = 6;
  float radius = 0.06f;
  MaterialRef material;

  // Both copy into the storage the tube already has.
  void SetPoints(const std::vector<Vec3>& worldPoints) {
    source_ = nullptr;
    points_.assign(worldPoints.begin(), worldPoints.end());
  }
  void SetPoints(std::initializer_list<Vec3> worldPoints) {
    source_ = nullptr;
    points_.assign(worldPoints);
  }
  // Points that `source` fills when they are first read, all within `radius` of `centre`; the
  // source must stay as it is until the points are set again.
  void SetPoints(const TubePoints& source, Vec3 centre, float radius) {
    source_ = &source;
    sourceCentre_ = centre;
    sourceRadius_ = radius;
    filled_ = false;
  }
  const std::vector<Vec3>& points() const {
    Fill();
    return points_;
  }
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
    builtSource_ = source_;
    if (!source_) built_ = points_;
    builtCentre_ = sourceCentre_;
    builtRadius_ = sourceRadius_;
    dirty_ = true;
  }
  int rebuilds() const { return rebuilds_; }
  // A sphere around the points of the last rebuild (the tube's own radius not counted), read
  // without working them out.
  struct Bounds {
    Vec3 centre{0};
    float radius = 0;
  };
  Bounds bounds() const;
  // Whether the mesh of the last rebuild is still to be built (no one has read it yet).
  bool pending() const { return dirty_; }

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
  void Fill() const {
    if (source_ && !filled_) {
      source_->Fill(points_);
      filled_ = true;
    }
  }
  mutable std::vector<Vec3> points_;
  const TubePoints* source_ = nullptr;
  mutable bool filled_ = false;
  Vec3 sourceCentre_{0};
  float sourceRadius_ = 0;
  mutable const TubePoints* builtSource_ = nullptr;  // the source of the last rebuild, unread
  Vec3 builtCentre_{0};
  float builtRadius_ = 0;
  mutable std::vector<Vec3> built_;  // the points of the last rebuild
  mutable std::vector<Vec3> vertices_;
  mutable std::vector<std::uint32_t> indices_;
  mutable bool dirty_ = false;
  int rebuilds_ = 0;
};

}  // namespace engine
