// Physics queries on a race-sized scene, ours and Bullet's side by side: a 20 km winding,
// rolling road mesh 20 wide that turns every way like the shipped levels' (cross sections every
// 2 units, one quad across, as the level loader builds it) with 400 car boxes of 2 x 3 x 6 on
// four lanes. Measures ray casts down to the road and forward along it (100 units), box
// overlaps of a 100 x 80 x 80 box ahead of a rider, the mix of queries a race frame asks per
// rider (a short ground ray, a 150-unit hook ray and now and then a bot's car search box), and
// our character moves; prints ours / Bullet for each query.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/runtime.h"
#include "engine/services.h"
#include "physics/character_controller.h"
#include "physics/collider.h"
#include "physics/world.h"

namespace {

using engine::Quat;
using engine::Vec3;

constexpr float kRoadLength = 20000;
constexpr float kRoadWidth = 20;
constexpr int kCars = 400;

// The road's centre line, one point a unit: the heading swings through long bends and short
// ones and drifts, so the road runs in every direction, not along an axis.
const std::vector<Vec3>& CentreLine() {
  static const std::vector<Vec3> line = [] {
    std::vector<Vec3> pts;
    double x = 0, z = 0;
    for (int i = 0; i <= static_cast<int>(kRoadLength) + 2; ++i) {
      double s = i;
      pts.emplace_back(static_cast<float>(x), static_cast<float>(8 * std::sin(s / 120)),
                       static_cast<float>(z));
      double heading = 1.1 * std::sin(s / 650) + 0.35 * std::sin(s / 160) + s / 4000;
      x += std::sin(heading);
      z += std::cos(heading);
    }
    return pts;
  }();
  return line;
}
Vec3 Centre(float s) {
  const auto& line = CentreLine();
  s = std::clamp(s, 0.f, kRoadLength);
  auto i = static_cast<std::size_t>(s);
  float f = s - static_cast<float>(i);
  return line[i] + (line[i + 1] - line[i]) * f;
}
Vec3 Tangent(float s) {
  return glm::normalize(Centre(s + 1) - Centre(s - 1));
}
Vec3 Right(float s) {
  return glm::normalize(glm::cross(Vec3(0, 1, 0), Tangent(s)));
}

btVector3 Bt(Vec3 v) {
  return btVector3(v.x, v.y, v.z);
}

struct Scene {
  engine::RecordingServices services;
  engine::Runtime runtime{services.services(), 1};
  physics::World* world = nullptr;
  physics::CharacterController* rider = nullptr;

  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld bullet{&dispatcher, &broadphase, &config};
  btTriangleMesh triangles;
  std::unique_ptr<btBvhTriangleMeshShape> roadShape;
  btBoxShape carShape{btVector3(1, 1.5f, 3)};
  std::vector<std::unique_ptr<btCollisionObject>> objects;

  struct Probe {
    Vec3 origin, forward;
    Quat rotation;
  };
  std::vector<Probe> probes;

  Scene() {
    runtime.LoadFirstScene();
    engine::Scene& scene = runtime.scene();
    world = &physics::World::Of(scene);
    // The road.
    std::vector<Vec3> v;
    std::vector<std::uint32_t> idx;
    int sections = static_cast<int>(kRoadLength / 2);
    for (int i = 0; i <= sections; ++i) {
      float s = i * 2.f;
      v.push_back(Centre(s) - Right(s) * (kRoadWidth / 2));
      v.push_back(Centre(s) + Right(s) * (kRoadWidth / 2));
      if (i == 0) continue;
      auto a = static_cast<std::uint32_t>(2 * (i - 1)), b = a + 1, c = a + 2, d = a + 3;
      idx.insert(idx.end(), {a, c, b, b, c, d});
    }
    for (std::size_t t = 0; t < idx.size(); t += 3)
      triangles.addTriangle(Bt(v[idx[t]]), Bt(v[idx[t + 1]]), Bt(v[idx[t + 2]]));
    engine::GameObject& road = scene.CreateObject("road");
    road.AddComponent<physics::MeshCollider>().SetMesh(
        physics::TriangleMesh::Build(std::move(v), std::move(idx)));
    roadShape = std::make_unique<btBvhTriangleMeshShape>(&triangles, true);
    AddBullet(roadShape.get(), Vec3(0), engine::Identity());
    // The cars.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> along(50, kRoadLength - 50);
    const float lanes[4] = {-7.5f, -2.5f, 2.5f, 7.5f};
    for (int i = 0; i < kCars; ++i) {
      float s = along(rng);
      Vec3 p = Centre(s) + Right(s) * lanes[i % 4] + Vec3(0, 1.5f, 0);
      Quat q = engine::LookRotation(Tangent(s));
      engine::GameObject& car = scene.CreateObject("car");
      car.tag = "Car";
      car.transform().SetPositionAndRotation(p, q);
      car.AddComponent<physics::BoxCollider>().SetSize({2, 3, 6});
      AddBullet(&carShape, p, q);
    }
    bullet.updateAabbs();
    // A rider on the road for the moves.
    engine::GameObject& r = scene.CreateObject("rider");
    r.transform().SetPosition(Centre(10) + Vec3(0, 0.1f, 0));
    rider = &r.AddComponent<physics::CharacterController>();
    runtime.Frame(1.f / 60);
    // Where riders are when they ask.
    std::uniform_real_distribution<float> side(-9, 9);
    for (int i = 0; i < 4096; ++i) {
      float s = along(rng);
      Vec3 p = Centre(s) + Right(s) * side(rng) + Vec3(0, 0.5f, 0);
      probes.push_back({p, Tangent(s), engine::LookRotation(Tangent(s))});
    }
  }

  void AddBullet(btCollisionShape* shape, Vec3 p, Quat q) {
    auto obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(shape);
    btTransform t;
    t.setIdentity();
    t.setOrigin(Bt(p));
    t.setRotation(btQuaternion(q.x, q.y, q.z, q.w));
    obj->setWorldTransform(t);
    bullet.addCollisionObject(obj.get());
    objects.push_back(std::move(obj));
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// Bullet's answers to the same questions: whether a ray from `from` to `to` hits, and how many
// objects a box probe placed at `at` touches (each counted once).
bool BulletRayHits(btCollisionWorld& world, Vec3 from, Vec3 to) {
  btVector3 a = Bt(from), b = Bt(to);
  btCollisionWorld::ClosestRayResultCallback cb(a, b);
  world.rayTest(a, b, cb);
  return cb.hasHit();
}

std::size_t BulletOverlaps(btCollisionWorld& world, btCollisionObject& probe, Vec3 at,
                           Quat rotation) {
  struct Collect : btCollisionWorld::ContactResultCallback {
    std::vector<const btCollisionObject*> found;
    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override {
      const btCollisionObject* o =
          a->getCollisionObject() == self ? b->getCollisionObject() : a->getCollisionObject();
      for (auto* f : found)
        if (f == o) return 0;
      found.push_back(o);
      return 0;
    }
    const btCollisionObject* self = nullptr;
  };
  btTransform t;
  t.setIdentity();
  t.setOrigin(Bt(at));
  t.setRotation(btQuaternion(rotation.x, rotation.y, rotation.z, rotation.w));
  probe.setWorldTransform(t);
  Collect cb;
  cb.self = &probe;
  world.contactTest(&probe, cb);
  return cb.found.size();
}

void RayDownOurs(benchmark::State& state) {
  Scene& s = TheScene();
  std::size_t i = 0, hits = 0;
  for (auto _ : state) {
    const auto& p = s.probes[i++ & 4095];
    auto h = s.world->Raycast(p.origin + Vec3(0, 2, 0), Vec3(0, -1, 0), 10);
    hits += h.has_value();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit share"] = static_cast<double>(hits) / state.iterations();
}

void RayDownBullet(benchmark::State& state) {
  Scene& s = TheScene();
  std::size_t i = 0, hits = 0;
  for (auto _ : state) {
    const auto& p = s.probes[i++ & 4095];
    hits += BulletRayHits(s.bullet, p.origin + Vec3(0, 2, 0), p.origin + Vec3(0, -8, 0));
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit share"] = static_cast<double>(hits) / state.iterations();
}

void RayForwardOurs(benchmark::State& state) {
  Scene& s = TheScene();
  std::size_t i = 0, hits = 0;
  for (auto _ : state) {
    const auto& p = s.probes[i++ & 4095];
    auto h = s.world->Raycast(p.origin, p.forward, 100);
    hits += h.has_value();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit share"] = static_cast<double>(hits) / state.iterations();
}

void RayForwardBullet(benchmark::State& state) {
  Scene& s = TheScene();
  std::size_t i = 0, hits = 0;
  for (auto _ : state) {
    const auto& p = s.probes[i++ & 4095];
    hits += BulletRayHits(s.bullet, p.origin, p.origin + p.forward * 100.f);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit share"] = static_cast<double>(hits) / state.iterations();
}

const Vec3 kHalf(50, 40, 40);  // a 100 x 80 x 80 box

void OverlapOurs(benchmark::State& state) {
  Scene& s = TheScene();
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    const auto& p = s.probes[i++ & 4095];
    found += s.world->OverlapBox(p.origin + p.forward * 40.f, kHalf, p.rotation).size();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["found"] = static_cast<double>(found) / state.iterations();
}

void OverlapBullet(benchmark::State& state) {
  Scene& s = TheScene();
  btBoxShape shape(Bt(kHalf));
  btCollisionObject probe;
  probe.setCollisionShape(&shape);
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    const auto& p = s.probes[i++ & 4095];
    found += BulletOverlaps(s.bullet, probe, p.origin + p.forward * 40.f, p.rotation);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["found"] = static_cast<double>(found) / state.iterations();
}

// Per rider and frame in a race: a ground ray, a hook ray ahead, and one bot's car search box in
// eight frames.
const Vec3 kSearchHalf(10, 10, 16);

void RaceMixOurs(benchmark::State& state) {
  Scene& s = TheScene();
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    const auto& p = s.probes[i++ & 4095];
    found += s.world->Raycast(p.origin + Vec3(0, 0.3f, 0), Vec3(0, -1, 0), 0.6f + 0.5f).has_value();
    found += s.world->Raycast(p.origin + Vec3(0, 0.5f, 0), p.forward, 150).has_value();
    if ((i & 7) == 0)
      found += s.world->OverlapBox(p.origin + p.forward * 22.f, kSearchHalf, p.rotation).size();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["found"] = static_cast<double>(found) / state.iterations();
}

void RaceMixBullet(benchmark::State& state) {
  Scene& s = TheScene();
  btBoxShape shape(Bt(kSearchHalf));
  btCollisionObject probe;
  probe.setCollisionShape(&shape);
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    const auto& p = s.probes[i++ & 4095];
    found += BulletRayHits(s.bullet, p.origin + Vec3(0, 0.3f, 0), p.origin + Vec3(0, -0.8f, 0));
    found += BulletRayHits(s.bullet, p.origin + Vec3(0, 0.5f, 0),
                           p.origin + Vec3(0, 0.5f, 0) + p.forward * 150.f);
    if ((i & 7) == 0)
      found += BulletOverlaps(s.bullet, probe, p.origin + p.forward * 22.f, p.rotation);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["found"] = static_cast<double>(found) / state.iterations();
}

void MoveOurs(benchmark::State& state) {
  Scene& s = TheScene();
  float along = 10;
  for (auto _ : state) {
    // 75 units a second at 60 frames a second, pushed into the road like a rider.
    Vec3 before = s.rider->transform().position();
    Vec3 ahead = Centre(along + 1.25f) - Centre(along);
    s.rider->Move(glm::normalize(ahead) * 1.25f + Vec3(0, -0.1f / 60, 0));
    along += 1.25f;
    if (along > kRoadLength - 100 || s.rider->transform().position().y < before.y - 5) {
      along = 10;
      s.rider->transform().SetPosition(Centre(along) + Vec3(0, 0.1f, 0));
    }
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(RayDownOurs);
BENCHMARK(RayDownBullet);
BENCHMARK(RayForwardOurs);
BENCHMARK(RayForwardBullet);
BENCHMARK(OverlapOurs);
BENCHMARK(OverlapBullet);
BENCHMARK(RaceMixOurs);
BENCHMARK(RaceMixBullet);
BENCHMARK(MoveOurs);

// Keeps each run's rate, then prints the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> rate;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      auto it = r.counters.find("items_per_second");
      if (it != r.counters.end()) rate[r.benchmark_name()] = it->second;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TheScene();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nours / Bullet (queries per second):\n");
  for (const char* q : {"RayDown", "RayForward", "Overlap", "RaceMix"}) {
    auto a = reporter.rate.find(std::string(q) + "Ours");
    auto b = reporter.rate.find(std::string(q) + "Bullet");
    if (a != reporter.rate.end() && b != reporter.rate.end() && b->second > 0)
      std::printf("  %-11s %8.2f\n", q, a->second / b->second);
  }
  auto m = reporter.rate.find("MoveOurs");
  if (m != reporter.rate.end()) std::printf("  character moves per second: %.0f\n", m->second);
  benchmark::Shutdown();
  return 0;
}
