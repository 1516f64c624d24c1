#pragma once
// A tiny scene built in code for the physics tests: shapes placed by one call each, meshes
// from grids and strips, and a fixed 1/60 s step.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "physics/character_controller.h"
#include "physics/collider.h"
#include "physics/rigidbody.h"
#include "physics/world.h"
#include "support/test_runtime.h"

namespace physics_test {

using engine::GameObject;
using engine::Quat;
using engine::Vec3;
using physics::BoxCollider;
using physics::CapsuleCollider;
using physics::CharacterController;
using physics::Collider;
using physics::MeshCollider;
using physics::SphereCollider;
using physics::TriangleMesh;

// A flat grid of `n` x `n` quads of side `cell` at height y, centred on the origin (normals up).
inline std::shared_ptr<const TriangleMesh> Grid(int n, float cell, float y = 0.f) {
  std::vector<Vec3> v;
  std::vector<std::uint32_t> idx;
  float half = n * cell * 0.5f;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) v.emplace_back(i * cell - half, y, j * cell - half);
  auto at = [&](int i, int j) { return static_cast<std::uint32_t>(j * (n + 1) + i); };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      idx.insert(idx.end(), {at(i, j), at(i, j + 1), at(i + 1, j), at(i + 1, j), at(i, j + 1),
                             at(i + 1, j + 1)});
  return TriangleMesh::Build(std::move(v), std::move(idx));
}

// A road strip along +z: `sections` cross sections `step` apart, `width` wide, one quad across
// (two long triangles per section), with height(z) and sideways(z) shaping it.
inline std::shared_ptr<const TriangleMesh> Strip(
    int sections, float step, float width, const std::function<float(float)>& height = nullptr,
    const std::function<float(float)>& sideways = nullptr) {
  std::vector<Vec3> v;
  std::vector<std::uint32_t> idx;
  for (int i = 0; i <= sections; ++i) {
    float z = i * step;
    float y = height ? height(z) : 0.f;
    float x = sideways ? sideways(z) : 0.f;
    v.emplace_back(x - width / 2, y, z);
    v.emplace_back(x + width / 2, y, z);
    if (i == 0) continue;
    auto a = static_cast<std::uint32_t>(2 * (i - 1)), b = a + 1, c = a + 2, d = a + 3;
    idx.insert(idx.end(), {a, c, b, b, c, d});
  }
  return TriangleMesh::Build(std::move(v), std::move(idx));
}

struct PhysicsScene {
  testing_support::TestRuntime rt;

  engine::Scene& scene() { return rt.scene(); }
  physics::World& world() { return physics::World::Of(rt.scene()); }
  void Step(int frames = 1) { rt.Step(frames); }

  GameObject& Object(const std::string& name, Vec3 pos = Vec3(0), Quat rot = engine::Identity(),
                     engine::Transform* parent = nullptr) {
    GameObject& g = scene().CreateObject(name, parent);
    g.transform().SetPositionAndRotation(pos, rot);
    return g;
  }
  BoxCollider& Box(Vec3 pos, Vec3 size, Quat rot = engine::Identity(), int layer = 0) {
    GameObject& g = Object("box", pos, rot);
    g.layer = layer;
    auto& c = g.AddComponent<BoxCollider>();
    c.SetSize(size);
    return c;
  }
  SphereCollider& Sphere(Vec3 pos, float r, int layer = 0) {
    GameObject& g = Object("sphere", pos);
    g.layer = layer;
    auto& c = g.AddComponent<SphereCollider>();
    c.SetRadius(r);
    return c;
  }
  CapsuleCollider& Capsule(Vec3 pos, float r, float h, Quat rot = engine::Identity(),
                           int layer = 0) {
    GameObject& g = Object("capsule", pos, rot);
    g.layer = layer;
    auto& c = g.AddComponent<CapsuleCollider>();
    c.SetRadius(r);
    c.SetHeight(h);
    return c;
  }
  MeshCollider& Mesh(std::shared_ptr<const TriangleMesh> mesh, Vec3 pos = Vec3(0),
                     Quat rot = engine::Identity(), int layer = 0) {
    GameObject& g = Object("mesh", pos, rot);
    g.layer = layer;
    auto& c = g.AddComponent<MeshCollider>();
    c.SetMesh(std::move(mesh));
    return c;
  }
  // A rider-sized controller whose feet (the object's origin) are at `feet`.
  CharacterController& Controller(Vec3 feet, const std::string& name = "rider") {
    GameObject& g = Object(name, feet);
    return g.AddComponent<CharacterController>();
  }
};

// Records what reaches an object's components.
struct Recorder : engine::Component {
  std::vector<engine::ControllerHit> hits;
  std::vector<engine::Component*> entered;
  std::function<void(engine::Component&)> onEnter;
  void OnControllerHit(const engine::ControllerHit& h) override { hits.push_back(h); }
  void OnTriggerEnter(engine::Component& other) override {
    entered.push_back(&other);
    if (onEnter) onEnter(other);
  }
};

inline float Deg(float d) {
  return d * 3.14159265f / 180.f;
}

}  // namespace physics_test
