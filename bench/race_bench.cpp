// Race cost: full autopilot races on the longest shipped level and on a generated stress level
// (20 km road, 400 cars, 100 bots). For each race it prints the CPU time per frame (median, 99th
// percentile, worst), the frame's floor and the median's ratio to it, the heap allocations per
// frame in the steady state, the real-time factor, and the autopilot's own cost per frame (it
// acts between frames: its time, rays, spline evaluations and projections, and its share of the
// race's time); then the peak memory.
//
// The floor is the work a frame cannot skip: its controller moves, ray casts, box overlaps,
// spline evaluations and projections (counted by the world and the road spline during the
// frame; the autopilot acts between frames and is not counted), each priced at the rate measured
// in the same run on the same road, in a scene of the same level that is not stepped. Rays come
// in two kinds priced apart: those that walk the road's mesh (a rider's ground ray, several
// times dearer) and those that meet only boxes (hook and search rays); the line after the
// per-frame counts gives the floor and ratio with one mean rate for every ray as well.
//
// Those rates are cold: a probe teleported to random spots and spline percents spread over the
// road, where a race keeps its caches warm. The honest floor prices the same counts at the
// rates they have in the race's own states: the race records every move its riders (the player
// and every bot) made and every placement of its road followers in the steady state, and each
// rate is the mean over runs of 16 consecutive frames from spots drawn evenly over the race's
// frames, every step of a frame in the race's order, so each state weighs as often as the race
// met it (a probe controller for each rider replays its moves from where it was, the probes
// taking turns as the riders do; the ground ray, hook ray, car search box and projection are
// asked from there, the cars placed where they were at the start of that frame; evaluations
// walk each follower's percents with a hint of its own). It adds what a frame cannot skip beyond
// its queries: placing the objects that moved (every transform whose own pose changed in the frame)
// and bringing their colliders up to date in the world. Its ratio is the goal's; the cold floor and
// the previous one (a probe riding the player's own path from 9 spots, which on the stress level
// often lay off the road) are printed beside it once.
//
//   race_bench [--runs N] [--race longest|stress|all]
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "allocation_counter.h"
#include "engine/game_object.h"
#include "engine/runtime.h"
#include "engine/services.h"
#include "game/data/game_content.h"
#include "game/race/game_manager.h"
#include "game/riders/player_controller.h"
#include "game/traffic/car.h"
#include "longest_level.h"
#include "physics/character_controller.h"
#include "physics/world.h"
#include "platform/headless/session.h"
#include "spline/follower.h"
#include "spline/road_spline.h"
#include "stress_level.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using engine::Vec3;

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// What one frame asks of the world and the road.
struct Ops {
  double moves = 0, rays = 0, overlaps = 0, evaluations = 0, projections = 0;
  double meshRays = 0;        // of the rays, those that walked the road's mesh
  double placements = 0;      // transforms whose own pose changed
  double movedColliders = 0;  // colliders whose transform or an ancestor's did
};

// Seconds per operation. A ray that walks the road's mesh (a rider's ground ray) costs several
// times one that meets only boxes (a hook or search ray): each kind has its own rate.
struct Rates {
  double move = 0, ray = 0, meshRay = 0, overlap = 0, evaluation = 0, projection = 0;
  double Price(const Ops& o) const {
    return o.moves * move + o.meshRays * meshRay + (o.rays - o.meshRays) * ray +
           o.overlaps * overlap + o.evaluations * evaluation + o.projections * projection;
  }
  // Placing a moved object and bringing one moved collider up to date in the world.
  double placement = 0, sync = 0;
  double PriceAll(const Ops& o) const {
    return Price(o) + o.placements * placement + o.movedColliders * sync;
  }
  // The same with one rate for every ray, the mean of the two kinds.
  double PriceRaysAlike(const Ops& o) const {
    return Price(o) - o.meshRays * meshRay - (o.rays - o.meshRays) * ray +
           o.rays * 0.5 * (ray + meshRay);
  }
};

// The main scene with the given level, as the session builds it, after a few menu frames (the
// level is spawned, its cars placed), never stepped again.
struct LevelScene {
  std::unique_ptr<content::Library> library = game::MakeLibrary();
  engine::RecordingHaptics haptics;
  engine::RecordingAnalytics analytics;
  engine::MemoryPreferences prefs;
  engine::RecordingLog log;
  std::unique_ptr<engine::Runtime> runtime;

  explicit LevelScene(const headless::SessionOptions& o) {
    content::Problems problems;
    library->LoadAssets(o.assetsDir, problems);
    engine::TemplateRef forced;
    if (o.levelFile)
      forced = library->LoadLevelFile(*o.levelFile, problems);
    else
      forced = library->FindTemplate(library->levelNames().at(static_cast<std::size_t>(*o.level)));
    if (!problems.empty()) {
      std::fprintf(stderr, "%s", problems.ToString().c_str());
      std::exit(1);
    }
    engine::Services s;
    s.haptics = &haptics;
    s.analytics = &analytics;
    s.preferences = &prefs;
    s.log = &log;
    runtime = std::make_unique<engine::Runtime>(s, o.seed);
    library->Install(*runtime);
    runtime->input().SetScreenSize(o.screenWidth, o.screenHeight);
    runtime->SetSceneBuilder([this, forced](engine::Scene& scene) {
      library->BuildScene(scene, [forced](engine::Scene& sc) {
        if (auto* gm = sc.FindObjectOfType<game::GameManager>(true)) gm->forceLevel = forced;
      });
    });
    runtime->LoadFirstScene();
    for (int i = 0; i < 5; ++i) runtime->Frame(1.f / 60.f);
  }
};

// What the race's own riders (the player and every bot) and road followers did in its steady
// state, frame by frame: a rider's move from where it was to where it went, a follower's
// placement at its percent. Each list is in the race's order: by frame, then as the frame met
// them.
struct RiderStep {
  Vec3 from, to;
  engine::Quat rotation;
  std::uint32_t who, frame;
};
struct FollowerStep {
  double percent;
  std::uint32_t who, frame;
};
// A car's pose after a frame (`who`: its place in the scene's list of cars at the start).
struct CarPose {
  Vec3 position;
  engine::Quat rotation;
  std::uint32_t who, frame;
};
struct RaceStates {
  static constexpr std::uint32_t kCarSnapshot = 16;  // every car's pose every 16th frame
  std::vector<RiderStep> riders;
  std::vector<FollowerStep> followers;
  std::vector<CarPose> carSnapshots, carMoves;  // by frame; moves: the cars a frame moved
};

// The rates a frame's operations cost, in three ways: cold (random spots and percents), as the
// previous floor priced them (a probe riding the player's path from 9 spots, sixteen synthetic
// followers) and as the race's own riders and followers ask (the honest floor's).
struct AllRates {
  Rates cold, previous, race;
};

// Rates in the race's own states: runs of kRun consecutive frames from spots drawn evenly over
// the race's frames, each frame's steps in the race's order (every rider's move in turn), so
// each state weighs as often as the race met it and the riders share the caches as they do in
// a race. A run's first frame (from a teleport) is set up, not timed: in the race each rider
// arrived there from its last frame. `arrive` sets the scene as it was at a frame's start
// (untimed). Frames are timed on the thread's own clock (less its own cost): time the core gave
// to another process is not counted.
template <typename Step, typename Arrive, typename SetUp, typename Op>
double RaceRate(const std::vector<Step>& steps, std::uint32_t& rng, Arrive&& arrive, SetUp&& setUp,
                Op&& op) {
  constexpr std::size_t kRun = 16;
  constexpr int kBatches = 9, kMinSpots = 32;
  constexpr double kMinOps = 8192;
  std::vector<std::size_t> starts;  // where each frame's steps begin
  for (std::size_t i = 0; i < steps.size(); ++i)
    if (i == 0 || steps[i].frame != steps[i - 1].frame) starts.push_back(i);
  starts.push_back(steps.size());
  const std::size_t frames = starts.size() - 1;
  if (frames < kRun + 2) return 0;
  double clockCost = 1;  // what reading the clock twice costs
  for (int i = 0; i < 1000; ++i) {
    const double t0 = ThreadSeconds();
    clockCost = std::min(clockCost, ThreadSeconds() - t0);
  }
  std::vector<double> batches;
  for (int b = 0; b < kBatches; ++b) {
    double seconds = 0, ops = 0;
    for (int spots = 0; spots < kMinSpots || ops < kMinOps; ++spots) {
      rng = rng * 1664525u + 1013904223u;
      auto f = static_cast<std::size_t>((static_cast<double>(rng >> 8) / 16777216.0) *
                                        static_cast<double>(frames - kRun - 1));
      arrive(steps[starts[f]].frame, true);
      for (std::size_t i = starts[f]; i < starts[f + 1]; ++i) setUp(steps[i]);
      for (std::size_t g = f + 1; g <= f + kRun; ++g) {
        arrive(steps[starts[g]].frame, false);
        const double t0 = ThreadSeconds();
        for (std::size_t i = starts[g]; i < starts[g + 1]; ++i) op(steps[i]);
        seconds += ThreadSeconds() - t0 - clockCost;
      }
      ops += static_cast<double>(starts[f + 1 + kRun] - starts[f + 1]);
    }
    batches.push_back(seconds / ops);
  }
  return Median(batches);
}

// Per-operation rates on the level's road: the median over repeated batches of operations like
// the riders' (a ground ray and a forward hook ray, a bot's car search box, a rider's move; a
// spline evaluation at a percent, a projection over the whole road), at points spread along it.
AllRates MeasureRates(const headless::SessionOptions& o, const std::vector<Vec3>& ridden,
                      const RaceStates& states) {
  LevelScene level(o);
  engine::Scene& scene = level.runtime->scene();
  auto* gm = scene.FindObjectOfType<game::GameManager>(true);
  game::PlayerController* player = gm ? gm->player.get() : nullptr;
  physics::CharacterController* model =
      player ? player->gameObject().GetComponent<physics::CharacterController>() : nullptr;
  if (!gm || !gm->spline || !gm->spline->get() || !player || !model) {
    std::fprintf(stderr, "the level has no road or no player\n");
    std::exit(1);
  }
  const spline::Spline& road = *gm->spline->get();
  physics::World& world = physics::World::Of(scene);

  engine::GameObject& probe = scene.CreateObject("RateProbe");
  probe.layer = player->gameObject().layer;
  auto& cc = probe.AddComponent<physics::CharacterController>();
  cc.radius = model->radius;
  cc.height = model->height;
  cc.center = model->center;
  cc.skinWidth = model->skinWidth;
  cc.slopeLimit = model->slopeLimit;
  cc.collisionMask = model->collisionMask;

  constexpr int kPoints = 256, kBatches = 9;
  std::vector<spline::Sample> at(kPoints);
  std::vector<Vec3> where(kPoints);
  std::uint32_t rng = 12345;
  auto next = [&] {
    rng = rng * 1664525u + 1013904223u;
    return static_cast<float>(rng >> 8) / 16777216.f;
  };
  for (int i = 0; i < kPoints; ++i) {
    at[i] = road.Evaluate((i + next()) / kPoints);
    where[i] = at[i].position + at[i].right() * ((next() - 0.5f) * 10.f);
  }
  auto rate = [&](auto&& op) {
    std::vector<double> batches;
    for (int b = 0; b < kBatches; ++b) {
      auto t0 = Clock::now();
      for (int i = 0; i < kPoints; ++i) op(i);
      batches.push_back(std::chrono::duration<double>(Clock::now() - t0).count() / kPoints);
    }
    return Median(batches);
  };
  volatile double sink = 0;
  Rates r;
  physics::QueryFilter ground, hook, search;
  ground.layerMask = player->groundMask;
  hook.layerMask = player->hookableMask;
  search.layerMask = player->hookableMask;
  r.meshRay = rate([&](int i) {
    auto h = world.Raycast(where[i] + Vec3(0, 0.3f, 0), Vec3(0, -1, 0), 0.6f, ground);
    sink = sink + (h ? h->distance : 0.f);
  });
  r.ray = rate([&](int i) {
    auto h = world.Raycast(where[i] + Vec3(0, 0.5f, 0), at[i].forward(), player->carSearchDistance,
                           hook);
    sink = sink + (h ? h->distance : 0.f);
  });
  r.overlap = rate([&](int i) {
    auto found = world.OverlapBox(where[i] + at[i].forward() * 22.f, Vec3(10, 10, 16),
                                  at[i].rotation, search);
    sink = sink + static_cast<double>(found.size());
  });
  // A rider moves a little every frame from where it was, so a controller keeps what it gathered
  // for its last move; price runs of a few consecutive moves, not lone moves from a new spot.
  constexpr int kMovesPerSpot = 8;
  r.move = rate([&](int i) {
             probe.transform().SetPositionAndRotation(where[i] + Vec3(0, cc.skinWidth, 0),
                                                      at[i].rotation);
             for (int k = 0; k < kMovesPerSpot; ++k)
               sink = sink + cc.Move(at[i].forward() * 0.4f + Vec3(0, -0.02f, 0));
           }) /
           kMovesPerSpot;
  r.evaluation = rate([&](int i) { sink = sink + road.Evaluate((i + 0.37) / kPoints).position.x; });
  r.projection = rate([&](int i) { sink = sink + road.Project(where[i], 0.0, 1.0).percent; });

  // The previous floor: each batch rides on along the player's path from one of 9 spots, a
  // frame's travel at a time; followers a little further along each time.
  Rates w;
  std::vector<Vec3> path(kPoints + 1);
  std::vector<spline::Sample> pathAt(kPoints + 1);
  const double step = 0.4 / std::max(1.0, road.length());
  auto layPath = [&] {
    if (ridden.size() > static_cast<std::size_t>(kPoints) + 1) {
      // Where the player's rider rode in the race, frame after frame.
      auto start =
          static_cast<std::size_t>(next() * static_cast<float>(ridden.size() - kPoints - 1));
      for (int i = 0; i <= kPoints; ++i) {
        path[i] = ridden[start + static_cast<std::size_t>(i)];
        pathAt[i] = road.Project(path[i], 0.0, 1.0);
      }
      return;
    }
    double start = 0.05 + 0.85 * next();
    float drift = (next() - 0.5f) * 10.f;
    for (int i = 0; i <= kPoints; ++i) {
      pathAt[i] = road.Evaluate(start + i * step);
      float across = drift + 3.f * std::sin(static_cast<float>(i) * 0.02f);
      path[i] = pathAt[i].position + pathAt[i].right() * across;
    }
  };
  auto warmRate = [&](auto&& setUp, auto&& op) {
    std::vector<double> batches;
    for (int b = 0; b < kBatches; ++b) {
      layPath();
      setUp();
      auto t0 = Clock::now();
      for (int i = 0; i < kPoints; ++i) op(i);
      batches.push_back(std::chrono::duration<double>(Clock::now() - t0).count() / kPoints);
    }
    return Median(batches);
  };
  auto none = [] {};
  w.meshRay = warmRate(none, [&](int i) {
    auto h = world.Raycast(path[i] + Vec3(0, 0.3f, 0), Vec3(0, -1, 0), 0.6f, ground);
    sink = sink + (h ? h->distance : 0.f);
  });
  w.ray = warmRate(none, [&](int i) {
    auto h = world.Raycast(path[i] + Vec3(0, 0.5f, 0), pathAt[i].forward(),
                           player->carSearchDistance, hook);
    sink = sink + (h ? h->distance : 0.f);
  });
  w.overlap = warmRate(none, [&](int i) {
    auto found = world.OverlapBox(path[i] + pathAt[i].forward() * 22.f, Vec3(10, 10, 16),
                                  pathAt[i].rotation, search);
    sink = sink + static_cast<double>(found.size());
  });
  w.move = warmRate(
      [&] {
        probe.transform().SetPositionAndRotation(path[0], pathAt[0].rotation);
        cc.Move(Vec3(0, -0.02f, 0));
      },
      [&](int i) { sink = sink + cc.Move(path[i + 1] - path[i]); });
  // Sixteen followers 60 units apart, each evaluated in turn a little further along.
  constexpr int kFollowers = 16;
  double followerStart = 0;
  std::size_t hints[kFollowers] = {};
  w.evaluation = warmRate(
      [&] {
        followerStart = pathAt[0].percent;
        std::fill(std::begin(hints), std::end(hints), std::size_t{0});
      },
      [&](int i) {
        int k = i % kFollowers;
        double at = followerStart + (k * 60.0 + (i / kFollowers) * 0.4) / road.length();
        sink = sink + road.Evaluate(std::min(at, 1.0), hints[k]).position.x;
      });
  w.projection =
      warmRate(none, [&](int i) { sink = sink + road.Project(path[i], 0.0, 1.0).percent; });

  // Placing an object and syncing its colliders: step the world with a set of cars moved on a
  // frame's travel, and without; the difference over the colliders moved prices a sync.
  std::vector<engine::Transform*> cars;
  std::size_t carColliders = 0;
  for (game::Car* car : scene.FindObjectsOfType<game::Car>()) {
    if (cars.size() >= 64) break;
    cars.push_back(&car->transform());
    std::vector<physics::Collider*> found;
    car->gameObject().GetComponentsInChildren<physics::Collider>(found);
    carColliders += found.size();
  }
  if (!cars.empty() && carColliders > 0) {
    std::vector<double> place, moved, still;
    for (int b = 0; b < kBatches * 4; ++b) {
      auto t0 = Clock::now();
      for (engine::Transform* t : cars)
        t->SetPositionAndRotation(t->position() + t->forward() * 0.4f, t->rotation());
      auto t1 = Clock::now();
      world.PhysicsStep(1.f / 60.f);
      auto t2 = Clock::now();
      world.PhysicsStep(1.f / 60.f);
      auto t3 = Clock::now();
      place.push_back(std::chrono::duration<double>(t1 - t0).count() /
                      static_cast<double>(cars.size()));
      moved.push_back(std::chrono::duration<double>(t2 - t1).count());
      still.push_back(std::chrono::duration<double>(t3 - t2).count());
    }
    w.placement = Median(place);
    w.sync = std::max(0.0, (Median(moved) - Median(still)) / static_cast<double>(carColliders));
  }

  // The honest floor's rates: the race's own riders' moves, ground rays, hook rays ahead, car
  // search boxes and projections where they were; its followers' placements, each with its own
  // hint, percent after percent.
  Rates h = w;  // placing and syncing priced as above
  // A probe controller for each rider, shaped as the player's.
  std::vector<physics::CharacterController*> probes;
  for (const RiderStep& s : states.riders) {
    if (s.who >= probes.size()) probes.resize(s.who + 1, nullptr);
    if (probes[s.who]) continue;
    engine::GameObject& rider = scene.CreateObject("RiderProbe");
    rider.layer = probe.layer;
    auto& c = rider.AddComponent<physics::CharacterController>();
    c.radius = cc.radius;
    c.height = cc.height;
    c.center = cc.center;
    c.skinWidth = cc.skinWidth;
    c.slopeLimit = cc.slopeLimit;
    c.collisionMask = cc.collisionMask;
    rider.transform().SetPositionAndRotation(s.from, s.rotation);
    probes[s.who] = &c;
  }
  world.PhysicsStep(1.f / 60.f);  // new colliders are looked at by every query until a step
  // The cars where they were at the start of a frame: from the last snapshot on a run's first
  // frame, then the moves of the frame before; the world's step brings their leaves up to date.
  std::vector<engine::Transform*> carsHere;
  for (game::Car* car : scene.FindObjectsOfType<game::Car>()) carsHere.push_back(&car->transform());
  auto byFrame = [](const CarPose& p, std::uint32_t f) { return p.frame < f; };
  auto pose = [&](auto from, auto to) {
    for (auto it = from; it != to; ++it)
      if (it->who < carsHere.size())
        carsHere[it->who]->SetPositionAndRotation(it->position, it->rotation);
  };
  auto carsAt = [&](std::uint32_t frame, bool first) {
    const auto& snaps = states.carSnapshots;
    const auto& moves = states.carMoves;
    std::uint32_t from = frame - 1;
    if (first) {
      auto end = std::lower_bound(snaps.begin(), snaps.end(), frame, byFrame);
      if (end == snaps.begin()) return;
      from = std::prev(end)->frame;
      pose(std::lower_bound(snaps.begin(), end, from, byFrame), end);
      from += 1;
    }
    pose(std::lower_bound(moves.begin(), moves.end(), from, byFrame),
         std::lower_bound(moves.begin(), moves.end(), frame, byFrame));
    world.PhysicsStep(1.f / 60.f);
  };
  auto nowhere = [](std::uint32_t, bool) {};
  auto place = [&](const RiderStep& s) {
    probes[s.who]->transform().SetPositionAndRotation(s.from, s.rotation);
    sink = sink + probes[s.who]->Move(s.to - s.from);
  };
  auto noSetUp = [](const auto&) {};
  h.move = RaceRate(states.riders, rng, carsAt, place,
                    [&](const RiderStep& s) { sink = sink + probes[s.who]->Move(s.to - s.from); });
  h.meshRay = RaceRate(states.riders, rng, carsAt, noSetUp, [&](const RiderStep& s) {
    auto hit = world.Raycast(s.from + Vec3(0, 0.3f, 0), Vec3(0, -1, 0), 0.6f, ground);
    sink = sink + (hit ? hit->distance : 0.f);
  });
  h.ray = RaceRate(states.riders, rng, carsAt, noSetUp, [&](const RiderStep& s) {
    auto hit = world.Raycast(s.from + Vec3(0, 0.5f, 0), s.rotation * engine::kForward,
                             player->carSearchDistance, hook);
    sink = sink + (hit ? hit->distance : 0.f);
  });
  h.overlap = RaceRate(states.riders, rng, carsAt, noSetUp, [&](const RiderStep& s) {
    auto found = world.OverlapBox(s.from + s.rotation * engine::kForward * 22.f, Vec3(10, 10, 16),
                                  s.rotation, search);
    sink = sink + static_cast<double>(found.size());
  });
  h.projection = RaceRate(states.riders, rng, nowhere, noSetUp, [&](const RiderStep& s) {
    sink = sink + road.Project(s.from, 0.0, 1.0).percent;
  });
  std::vector<std::size_t> followerHints;
  for (const FollowerStep& s : states.followers)
    followerHints.resize(std::max<std::size_t>(followerHints.size(), s.who + 1));
  h.evaluation = RaceRate(
      states.followers, rng, nowhere,
      [&](const FollowerStep& s) {
        followerHints[s.who] = 0;
        sink = sink + road.Evaluate(s.percent, followerHints[s.who]).position.x;
      },
      [&](const FollowerStep& s) {
        sink = sink + road.Evaluate(s.percent, followerHints[s.who]).position.x;
      });
  return {r, w, h};
}

struct RaceStats {
  double median = 0, p99 = 0, worst = 0, realTime = 0;
  double allocations = 0;      // per frame in the steady state
  double allocationCount = 0;  // in the whole steady state
  Ops ops;                     // per frame in the steady state
  // The autopilot between frames, in the steady state: median time, ops per frame, and its
  // share of the time of frames and autopilot together.
  double pilotMedian = 0, pilotShare = 0;
  Ops pilotOps;
  std::size_t frames = 0;
  double countedFrames = 0;  // steady-state frames whose operations were counted
  std::string result;
  std::vector<Vec3> riderPath;  // the player's rider after every frame of the race
  RaceStates states;            // what its riders and followers did, in the steady state
};

struct Snapshot {
  const physics::World* world = nullptr;
  const spline::Spline* road = nullptr;
  physics::World::Counts physics;
  spline::Spline::Counts spline;
};

Snapshot Take() {
  Snapshot s;
  engine::Runtime* rt = engine::Runtime::Current();
  if (!rt || !rt->hasScene()) return s;
  engine::Scene& scene = rt->scene();
  if (auto* w = scene.FindSystem<physics::World>()) {
    s.world = w;
    s.physics = w->counts();
  }
  if (auto* gm = scene.FindObjectOfType<game::GameManager>(true);
      gm && gm->spline && gm->spline->get()) {
    s.road = gm->spline->get();
    s.spline = s.road->counts();
  }
  return s;
}

RaceStats Race(headless::SessionOptions o) {
  struct Frame {
    double seconds;
    std::size_t allocations;
    Ops ops;
    bool counted;
    double pilotSeconds;  // from the end of the last frame to this one: the autopilot's turn
    Ops pilotOps;
  };
  std::vector<Frame> frames;
  frames.reserve(100000);
  Clock::time_point t0, lastEnd;
  Snapshot before, lastAfter;
  std::size_t allocationsBefore = 0;
  // What moved: every collider's chain of transforms, with their pose versions before the frame.
  std::vector<physics::Collider*> found;
  std::unordered_map<const physics::Collider*, std::uint64_t> chainVersions;
  std::unordered_map<const engine::Transform*, std::uint32_t> transformVersions;
  std::unordered_set<const engine::Transform*> placed;
  std::vector<Vec3> riderPath;
  // The riders' places and the road followers' pose versions before the frame.
  RaceStates states;
  std::vector<physics::CharacterController*> riders;
  std::vector<spline::SplineFollower*> followers;
  std::unordered_map<const physics::CharacterController*, Vec3> riderFrom;
  std::unordered_map<const spline::SplineFollower*, std::uint32_t> followerVersions;
  std::unordered_map<const void*, std::uint32_t> ids;
  std::vector<game::Car*> carList;
  std::unordered_map<const game::Car*, std::uint32_t> carIds, carVersions;
  auto idOf = [&](const void* p) {
    return ids.emplace(p, static_cast<std::uint32_t>(ids.size())).first->second;
  };
  auto chainVersion = [](const engine::Transform* t) {
    std::uint64_t sum = 0;
    for (; t; t = t->parent()) sum += t->version();
    return sum;
  };
  double pilotSeconds = 0;
  Ops pilotOps;
  o.beforeFrame = [&] {
    pilotSeconds =
        frames.empty() ? 0 : std::chrono::duration<double>(Clock::now() - lastEnd).count();
    before = Take();
    pilotOps = {};
    if (!frames.empty() && lastAfter.world && lastAfter.world == before.world && lastAfter.road &&
        lastAfter.road == before.road) {
      pilotOps.rays = static_cast<double>(before.physics.rays - lastAfter.physics.rays);
      pilotOps.evaluations =
          static_cast<double>(before.spline.evaluations - lastAfter.spline.evaluations);
      pilotOps.projections =
          static_cast<double>(before.spline.projections - lastAfter.spline.projections);
    }
    chainVersions.clear();
    transformVersions.clear();
    if (engine::Runtime* rt = engine::Runtime::Current(); rt && rt->hasScene()) {
      rt->scene().FindObjectsOfType<physics::Collider>(found);
      for (const physics::Collider* c : found) {
        chainVersions.emplace(c, chainVersion(&c->transform()));
        for (const engine::Transform* t = &c->transform(); t; t = t->parent())
          transformVersions.emplace(t, t->version());
      }
      riderFrom.clear();
      rt->scene().FindObjectsOfType<physics::CharacterController>(riders);
      for (const physics::CharacterController* c : riders)
        if (c->isLive()) riderFrom.emplace(c, c->transform().position());
      followerVersions.clear();
      rt->scene().FindObjectsOfType<spline::SplineFollower>(followers);
      for (const spline::SplineFollower* f : followers)
        followerVersions.emplace(f, f->transform().version());
      carVersions.clear();
      rt->scene().FindObjectsOfType<game::Car>(carList);
      for (const game::Car* c : carList) carVersions.emplace(c, c->transform().version());
    }
    allocationsBefore = g_allocations;
    g_counting = true;
    t0 = Clock::now();
  };
  o.afterFrame = [&] {
    auto t1 = Clock::now();
    g_counting = false;
    Frame f{std::chrono::duration<double>(t1 - t0).count(),
            g_allocations - allocationsBefore,
            {},
            false,
            pilotSeconds,
            pilotOps};
    Snapshot after = Take();
    if (after.world && after.world == before.world && after.road && after.road == before.road) {
      f.counted = true;
      f.ops.moves = static_cast<double>(after.physics.moves - before.physics.moves);
      f.ops.rays = static_cast<double>(after.physics.rays - before.physics.rays);
      f.ops.meshRays = static_cast<double>(after.physics.meshRays - before.physics.meshRays);
      f.ops.overlaps = static_cast<double>(after.physics.overlaps - before.physics.overlaps);
      f.ops.evaluations = static_cast<double>(after.spline.evaluations - before.spline.evaluations);
      f.ops.projections = static_cast<double>(after.spline.projections - before.spline.projections);
      // Only colliders still there (a destroyed one's transforms may be gone too) that were
      // there before.
      placed.clear();
      engine::Runtime::Current()->scene().FindObjectsOfType<physics::Collider>(found);
      for (const physics::Collider* c : found) {
        auto was = chainVersions.find(c);
        if (was == chainVersions.end() || chainVersion(&c->transform()) == was->second) continue;
        f.ops.movedColliders += 1;
        for (const engine::Transform* t = &c->transform(); t; t = t->parent())
          if (auto it = transformVersions.find(t);
              it != transformVersions.end() && t->version() != it->second)
            placed.insert(t);
      }
      f.ops.placements = static_cast<double>(placed.size());
      // A live rider moved once in the frame; a follower that was placed evaluated the road.
      const auto frame = static_cast<std::uint32_t>(frames.size());
      engine::Scene& scene = engine::Runtime::Current()->scene();
      scene.FindObjectsOfType<physics::CharacterController>(riders);
      for (const physics::CharacterController* c : riders)
        if (auto was = riderFrom.find(c); was != riderFrom.end() && c->isLive())
          states.riders.push_back(
              {was->second, c->transform().position(), c->transform().rotation(), idOf(c), frame});
      scene.FindObjectsOfType<spline::SplineFollower>(followers);
      for (const spline::SplineFollower* fo : followers) {
        auto was = followerVersions.find(fo);
        if (was == followerVersions.end() || fo->dormant() || !fo->spline() ||
            fo->spline()->get() != after.road || fo->transform().version() == was->second)
          continue;
        states.followers.push_back({fo->percent(), idOf(fo), frame});
      }
      scene.FindObjectsOfType<game::Car>(carList);
      if (carIds.empty())
        for (const game::Car* c : carList)
          carIds.emplace(c, static_cast<std::uint32_t>(carIds.size()));
      for (const game::Car* c : carList) {
        auto id = carIds.find(c);
        if (id == carIds.end()) continue;
        const engine::Transform& t = c->transform();
        CarPose p{t.position(), t.rotation(), id->second, frame};
        if (frame % RaceStates::kCarSnapshot == 0) states.carSnapshots.push_back(p);
        if (auto was = carVersions.find(c); was != carVersions.end() && was->second != t.version())
          states.carMoves.push_back(p);
      }
    }
    frames.push_back(f);
    if (engine::Runtime* rt = engine::Runtime::Current(); rt && rt->hasScene())
      if (auto* gm = rt->scene().FindObjectOfType<game::GameManager>(true); gm && gm->player)
        riderPath.push_back(gm->player->transform().position());
    lastAfter = after;
    lastEnd = Clock::now();
  };
  content::Problems problems;
  auto start = Clock::now();
  nlohmann::json result = headless::RunSession(o, problems);
  double wall = std::chrono::duration<double>(Clock::now() - start).count();
  if (!problems.empty()) {
    std::fprintf(stderr, "%s", problems.ToString().c_str());
    std::exit(1);
  }
  RaceStats s;
  std::vector<double> sorted;
  for (const Frame& f : frames) sorted.push_back(f.seconds);
  std::sort(sorted.begin(), sorted.end());
  auto at = [&](double q) {
    return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))];
  };
  s.median = at(0.5);
  s.p99 = at(0.99);
  s.worst = sorted.back();
  s.frames = frames.size();
  s.realTime = static_cast<double>(frames.size()) / 60.0 / wall;
  // The steady state: from a second after the start tap (20 menu frames before it) to the race's
  // end (15 settling frames after it).
  std::size_t first = std::min<std::size_t>(80, frames.size()),
              last = frames.size() > 15 ? frames.size() - 15 : 0;
  double n = 0, frameTime = 0, pilotTime = 0;
  std::vector<double> pilot;
  for (std::size_t i = first; i < last; ++i) {
    frameTime += frames[i].seconds;
    pilotTime += frames[i].pilotSeconds;
    pilot.push_back(frames[i].pilotSeconds);
    s.pilotOps.rays += frames[i].pilotOps.rays;
    s.pilotOps.evaluations += frames[i].pilotOps.evaluations;
    s.pilotOps.projections += frames[i].pilotOps.projections;
    if (!frames[i].counted) continue;
    n += 1;
    s.allocations += static_cast<double>(frames[i].allocations);
    s.ops.moves += frames[i].ops.moves;
    s.ops.rays += frames[i].ops.rays;
    s.ops.meshRays += frames[i].ops.meshRays;
    s.ops.overlaps += frames[i].ops.overlaps;
    s.ops.evaluations += frames[i].ops.evaluations;
    s.ops.projections += frames[i].ops.projections;
    s.ops.placements += frames[i].ops.placements;
    s.ops.movedColliders += frames[i].ops.movedColliders;
  }
  s.allocationCount = s.allocations;
  s.countedFrames = n;
  if (n > 0) {
    s.allocations /= n;
    s.ops.moves /= n;
    s.ops.rays /= n;
    s.ops.meshRays /= n;
    s.ops.overlaps /= n;
    s.ops.evaluations /= n;
    s.ops.projections /= n;
    s.ops.placements /= n;
    s.ops.movedColliders /= n;
  }
  if (!pilot.empty()) {
    double k = static_cast<double>(pilot.size());
    s.pilotOps.rays /= k;
    s.pilotOps.evaluations /= k;
    s.pilotOps.projections /= k;
    s.pilotMedian = Median(pilot);
    s.pilotShare = pilotTime / (pilotTime + frameTime);
  }
  char line[160];
  std::snprintf(line, sizeof line, "%s after %.1f s of race, place %d",
                result.value("result", "none").c_str(), result.value("seconds", 0.0),
                result.value("place", 0));
  s.result = line;
  // The race's own part of the path: from a second after the start to its end.
  std::size_t from = std::min<std::size_t>(80, riderPath.size()),
              to = riderPath.size() > 15 ? riderPath.size() - 15 : 0;
  if (to > from) s.riderPath.assign(riderPath.begin() + from, riderPath.begin() + to);
  auto steady = [&](auto& steps) {
    std::erase_if(steps, [&](const auto& st) { return st.frame < first || st.frame >= last; });
  };
  steady(states.riders);
  steady(states.followers);
  s.states = std::move(states);
  return s;
}

struct Summary {
  bool met = true;
};

void RunRace(const char* name, const headless::SessionOptions& o, int runs, double medianGoal,
             Summary& sum) {
  std::vector<double> median, p99, worst, allocations, allocationCounts, realTime, floor, ratio,
      pilot, share, floorAlike, ratioAlike, previousFloor, previousRatio, honestFloor, honestRatio;
  RaceStats last;
  AllRates rates;
  for (int i = 0; i < runs; ++i) {
    last = Race(o);
    rates = MeasureRates(o, last.riderPath, last.states);
    double f = rates.cold.Price(last.ops);
    previousFloor.push_back(rates.previous.PriceAll(last.ops));
    previousRatio.push_back(last.median / previousFloor.back());
    honestFloor.push_back(rates.race.PriceAll(last.ops));
    honestRatio.push_back(last.median / honestFloor.back());
    median.push_back(last.median);
    p99.push_back(last.p99);
    worst.push_back(last.worst);
    allocations.push_back(last.allocations);
    allocationCounts.push_back(last.allocationCount);
    realTime.push_back(last.realTime);
    floor.push_back(f);
    ratio.push_back(last.median / f);
    floorAlike.push_back(rates.cold.PriceRaysAlike(last.ops));
    ratioAlike.push_back(last.median / floorAlike.back());
    pilot.push_back(last.pilotMedian);
    share.push_back(last.pilotShare);
  }
  double m = Median(median), p = Median(p99), f = Median(floor), a = Median(allocations),
         r = Median(honestRatio);
  std::printf("  %s: %s\n", name, last.result.c_str());
  std::printf(
      "  %-18s frames %6zu  median %7.1f us  p99 %7.1f us  worst %6.2f ms  floor %.1f us  ratio "
      "%.2f"
      "  allocations per frame %.3f (%.0f in the steady state)  real-time x%.0f\n",
      name, last.frames, m * 1e6, p * 1e6, Median(worst) * 1e3, Median(honestFloor) * 1e6, r, a,
      Median(allocationCounts), Median(realTime));
  std::printf(
      "    the floor's steps: the counted queries at cold rates %.1f us (ratio %.2f); with "
      "placing and syncing what moved, at the rates of a probe on the player's path from 9 spots "
      "%.1f us (ratio %.2f), at the rates of the race's own riders and followers %.1f us (ratio "
      "%.2f)\n",
      f * 1e6, Median(ratio), Median(previousFloor) * 1e6, Median(previousRatio),
      Median(honestFloor) * 1e6, r);
  const Ops& n = last.ops;
  const Rates& q = rates.race;
  const Rates& w = rates.previous;
  const Rates& c = rates.cold;
  const double frames = std::max(1.0, last.countedFrames);
  std::printf(
      "    per frame at the race's rates (the player's path's, cold): %.2f moves x %.2f us (%.2f, "
      "%.2f), %.2f rays onto the road x %.2f us (%.2f, %.2f), %.2f other rays x %.2f us (%.2f, "
      "%.2f), %.2f overlaps x %.2f us (%.2f, %.2f), %.1f evaluations x %.3f us (%.3f, %.3f), "
      "%.2f projections x %.2f us (%.2f, %.2f), %.1f placements x %.1f ns, %.1f moved colliders "
      "synced x %.1f ns\n",
      n.moves, q.move * 1e6, w.move * 1e6, c.move * 1e6, n.meshRays, q.meshRay * 1e6,
      w.meshRay * 1e6, c.meshRay * 1e6, n.rays - n.meshRays, q.ray * 1e6, w.ray * 1e6, c.ray * 1e6,
      n.overlaps, q.overlap * 1e6, w.overlap * 1e6, c.overlap * 1e6, n.evaluations,
      q.evaluation * 1e6, w.evaluation * 1e6, c.evaluation * 1e6, n.projections, q.projection * 1e6,
      w.projection * 1e6, c.projection * 1e6, n.placements, q.placement * 1e9, n.movedColliders,
      q.sync * 1e9);
  std::printf(
      "    the race's rates sampled from its riders' %.2f moves and its followers' %.1f "
      "placements per frame (%zu and %zu over %.0f frames)\n",
      static_cast<double>(last.states.riders.size()) / frames,
      static_cast<double>(last.states.followers.size()) / frames, last.states.riders.size(),
      last.states.followers.size(), frames);
  std::printf("    cold, with one rate for every ray (%.2f us): floor %.1f us  ratio %.2f\n",
              0.5 * (c.ray + c.meshRay) * 1e6, Median(floorAlike) * 1e6, Median(ratioAlike));
  const Ops& po = last.pilotOps;
  std::printf(
      "    autopilot %.1f us/frame (%.0f %% of the race's time): %.2f rays, %.1f evaluations, "
      "%.2f projections per frame\n",
      Median(pilot) * 1e6, Median(share) * 100, po.rays, po.evaluations, po.projections);
  bool ok = r <= 1.5 && m <= medianGoal && p <= 2 * m && a == 0;
  std::printf(
      "    goals (honest ratio <= 1.5, median <= %.0f us, p99 <= 2 x median, no allocation): %s\n",
      medianGoal * 1e6, ok ? "met" : "NOT met");
  sum.met = sum.met && ok;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  std::string which = "all";
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--race") && i + 1 < argc) {
      which = argv[++i];
    } else {
      std::fprintf(stderr, "usage: race_bench [--runs N] [--race longest|stress|all]\n");
      return 2;
    }
  }
  headless::SessionOptions base;
  base.assetsDir = game::DefaultAssetsDir();
  base.driver = headless::Driver::Autopilot;
  base.seconds = 600;

  const ShippedLevel longestLevel = LongestShippedLevel(base.assetsDir);
  const int longest = longestLevel.index;
  std::printf("race benchmark (one core, fixed 1/60 s frames, median of %d runs)\n", runs);
  {
    // Start-up: loading every asset, and that plus the main scene with the longest level up to
    // its menu (five frames).
    std::vector<double> load, menu;
    headless::SessionOptions o = base;
    o.level = longest;
    for (int i = 0; i < 5; ++i) {
      auto t0 = Clock::now();
      content::Problems p;
      game::MakeLibrary()->LoadAssets(base.assetsDir, p);
      auto t1 = Clock::now();
      LevelScene scene(o);
      auto t2 = Clock::now();
      load.push_back(std::chrono::duration<double>(t1 - t0).count());
      menu.push_back(std::chrono::duration<double>(t2 - t1).count());
    }
    std::printf("  start-up: assets loaded in %.1f ms, to the menu of %s in %.1f ms\n",
                Median(load) * 1e3, longestLevel.name.c_str(), Median(menu) * 1e3);
  }
  Summary sum;
  if (which == "all" || which == "longest") {
    headless::SessionOptions shipped = base;
    shipped.level = longest;
    shipped.seed = 7;
    std::string name = longestLevel.name + " seed 7";
    RunRace(name.c_str(), shipped, runs, 40e-6, sum);
  }
  if (which == "all" || which == "stress") {
    headless::SessionOptions stress = base;
    stress.levelFile = WriteStressLevel(fs::temp_directory_path() / "towline-stress-level.json");
    stress.seconds = 180;
    RunRace("stress level", stress, runs, 250e-6, sum);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory %.1f MiB (with the bench's own record of the races)\n",
              static_cast<double>(usage.ru_maxrss) / 1024.0);
  std::printf("goals: %s\n", sum.met ? "met" : "NOT met");
  return 0;
}
