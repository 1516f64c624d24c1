// Road spline queries on a 20 km road: projection (what every rider, bot and car does each
// frame), evaluation, and building the road when a level loads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "spline/spline.h"

namespace {

using engine::Vec3;
using spline::Spline;

// A road of 400 points 50 m apart: a random walk of heading with rolling hills.
std::vector<Vec3> LongRoad() {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> turn(-0.3, 0.3);
  std::vector<Vec3> pts;
  double x = 0, z = 0, heading = 0;
  for (int i = 0; i < 401; ++i) {
    pts.emplace_back(x, 40 * std::sin(i * 0.07) + 15 * std::sin(i * 0.31), z);
    heading += turn(rng);
    x += 50 * std::sin(heading);
    z += 50 * std::cos(heading);
  }
  return pts;
}

const Spline& Road() {
  static const Spline road(LongRoad());
  return road;
}

// Points where riders are: on the road's lanes, a few units to the side and above.
std::vector<Vec3> QueryPoints(const Spline& road, int count) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> along(0, 1), side(-8, 8), up(0, 3);
  std::vector<Vec3> out;
  for (int i = 0; i < count; ++i) {
    spline::Sample s = road.Evaluate(along(rng));
    out.push_back(s.position + s.right() * static_cast<float>(side(rng)) +
                  s.up() * static_cast<float>(up(rng)));
  }
  return out;
}

void BM_Project(benchmark::State& state) {
  const Spline& road = Road();
  std::vector<Vec3> points = QueryPoints(road, 4096);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(road.Project(points[i++ & 4095]));
  }
  state.counters["road_m"] = road.length();
}
BENCHMARK(BM_Project);

// A bot looking ahead in a window around its own percent.
void BM_ProjectWindow(benchmark::State& state) {
  const Spline& road = Road();
  std::vector<Vec3> points = QueryPoints(road, 4096);
  std::vector<double> around;
  for (const Vec3& p : points) around.push_back(road.Project(p).percent);
  std::size_t i = 0;
  for (auto _ : state) {
    std::size_t k = i++ & 4095;
    benchmark::DoNotOptimize(road.Project(points[k], around[k] - 0.005, around[k] + 0.005));
  }
}
BENCHMARK(BM_ProjectWindow);

// Far off the road (a camera, a falling rider): the search cannot prune as early.
void BM_ProjectFar(benchmark::State& state) {
  const Spline& road = Road();
  std::vector<Vec3> points = QueryPoints(road, 4096);
  for (Vec3& p : points) p += Vec3(0, 300, 0);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(road.Project(points[i++ & 4095]));
  }
}
BENCHMARK(BM_ProjectFar);

void BM_Evaluate(benchmark::State& state) {
  const Spline& road = Road();
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> along(0, 1);
  std::vector<double> at(4096);
  for (double& p : at) p = along(rng);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(road.Evaluate(at[i++ & 4095]));
  }
}
BENCHMARK(BM_Evaluate);

void BM_Build(benchmark::State& state) {
  std::vector<Vec3> pts = LongRoad();
  for (auto _ : state) {
    Spline road(pts);
    benchmark::DoNotOptimize(road.length());
  }
}
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond);

}  // namespace
