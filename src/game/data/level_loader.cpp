/*
 * Turns a level's JSON into a template that builds the level when it is spawned. ParseLevel has
 * one reader per section fill a shared LevelDesc; the readers report a problem and carry on, so a
 * single load can show several, and one problem is enough to get no template. Component settings
 * are not applied while reading but kept as setters, which run at spawn. The road's spline is the
 * costly part, so it sits in a slot shared by the playability check and the template, and
 * whichever needs it first makes it.
 */
#include "game/data/level_loader.h"

#include <optional>
#include <string_view>

#include <algorithm>
#include <cmath>

#include "engine/game_object.h"
#include "engine/renderer.h"
#include "game/bots/bot_manager.h"
#include "game/data/level_looks_reader.h"
#include "game/race/level_music.h"
#include "game/race/road_hazards.h"
#include "game/riders/player_controller.h"
#include "game/traffic/vehicle_manager.h"
#include "physics/collider.h"
#include "spline/road_spline.h"

namespace game {

using content::JoinPath;
using content::Json;
using content::Reader;
using engine::Vec3;

namespace {

constexpr int kGroundLayer = 8;
constexpr int kTriggerLayer = 13;

struct ExtraDeathZone {
  // A share of the road's length from 0 to 1, not a figure out of 100.
  float percent = 0.5f;
  float offset = 0;
  // Full extents in the zone's own axes: across the road, up, and along it. The checks halve them
  // to measure from the centre.
  Vec3 size{40, 4, 20};
};

struct PlayerSpawn {
  std::string templateName = "player";
  float distance = -10;  // along the road from its start; negative is on the run-up
  float offset = 0;      // sideways from the centre line
  // Setters for the rider's PlayerController, run at spawn after the template's own settings.
  content::ComponentDesc overrides;
  bool hasOverrides = false;
};

bool DescHas(const content::Library& lib, const content::ComponentRegistry& reg,
             const std::string& templateName, const std::string& type) {
  // A level is built by the level loader and holds no rider, bot or car of its own.
  if (lib.IsLevel(templateName)) return false;
  const content::ObjectDesc* d = lib.FindDesc(templateName);
  if (!d) return true;  // not parsed yet (or broken): reported on its own file
  // Matches against the isA list rather than the component's own name, so a component derived from
  // `type` counts too. A component the registry doesn't know is passed over.
  for (const auto& c : d->components)
    if (const auto* e = reg.Find(c.type))
      if (std::find(e->isA.begin(), e->isA.end(), type) != e->isA.end()) return true;
  return false;
}

// Why `templateName` cannot serve where a template with a `type` component is expected.
std::string LacksComponent(const content::Library& lib, const std::string& templateName,
                           const std::string& type) {
  if (lib.IsLevel(templateName))
    return "\"" + templateName + "\" is a level; expected a template with a " + type + " component";
  return "template \"" + templateName + "\" has no " + type + " component";
}

// A note name (C, C#, Db, ... B) as semitones above C.
std::optional<int> NoteNamed(const std::string& name) {
  // A letter's position is its semitone, and the spaces hold the places of the sharps: E is at 4,
  // F at 5, G at 7.
  static constexpr std::string_view kLetters = "C D EF G A B";
  if (name.empty() || name.size() > 2) return std::nullopt;
  std::size_t at = kLetters.find(name[0]);
  // A space is found in the table as well, at position 1, so it has to be refused by name.
  if (at == std::string_view::npos || name[0] == ' ') return std::nullopt;
  int semitone = static_cast<int>(at);
  if (name.size() == 2) {
    // The remainder keeps the result within 0 to 11: "B#" gives (11 + 1) % 12 = 0. For a flat,
    // adding 11 steps one down without going negative: "Cb" gives (0 + 11) % 12 = 11.
    if (name[1] == '#') return (semitone + 1) % 12;
    if (name[1] == 'b') return (semitone + 11) % 12;
    return std::nullopt;
  }
  return semitone;
}

// A spacing pair of a generator. A zero at either end is how a designer switches the generator
// off, so only then may the minimum exceed the maximum.
template <class T>
std::optional<engine::Vec2> SpacingPair(content::Fields<T>& f, const char* key, engine::Vec2 T::*m,
                                        float minSpacing = 0) {
  // Order is judged below and not here, because a pair such as [50, 0] is out of order and still
  // valid.
  auto v = f.reader.Pair(key, 0, LevelLimits::kMaxSpacing, false);
  if (!v) return std::nullopt;
  bool off = v->x == 0 || v->y == 0;
  if (v->x > v->y && !off) {
    f.reader.Error(key, "expected [min, max] with min not above max (or a 0 to switch it off)");
    return std::nullopt;
  }
  // Anything closer than a car's length is a typo that fills the road with thousands of cars.
  if (!off && v->x < minSpacing) {
    f.reader.Error(key, "expected a spacing of at least " +
                            std::to_string(static_cast<int>(minSpacing)) +
                            " (or a 0 to switch it off)");
    return std::nullopt;
  }
  // The value is captured by copy, since the setter runs at spawn, long after the reader is gone.
  // A missing or refused pair adds no setter, which leaves the component's own default in place.
  f.Set([m, x = *v](T& c, const content::BuildContext&) { c.*m = x; });
  return v;
}

// Beyond either end the road is carried on in a straight line along its direction there, just as
// BuildRoadMesh lays the run-up and run-out, so a start placed on them lands on the surface. A
// distance of -10 steps 10 units back from the first point.
Vec3 PointAtDistance(const spline::Spline& road, float distance, float offset) {
  double length = road.length();
  if (distance < 0) {
    spline::Sample s = road.Evaluate(0);
    return s.position + s.forward() * distance + s.right() * offset;
  }
  if (distance > length) {
    spline::Sample s = road.Evaluate(1);
    return s.position + s.forward() * static_cast<float>(distance - length) + s.right() * offset;
  }
  // A road of no length is evaluated at its start rather than divided by zero.
  spline::Sample s = road.Evaluate(length > 0 ? distance / length : 0);
  return s.position + s.right() * offset;
}

// A trigger volume under the level root: the finish line or a death zone.
void AddTrigger(engine::GameObject& root, const std::string& name, const std::string& tag,
                Vec3 position, engine::Quat rotation, Vec3 size) {
  engine::GameObject& g = root.scene().CreateObject(name, &root.transform());
  g.tag = tag;
  g.layer = kTriggerLayer;
  g.transform().SetPositionAndRotation(position, rotation);
  auto& box = g.AddComponent<physics::BoxCollider>();
  box.SetTrigger(true);
  box.SetSize(size);
}

// How far the finish line must be from the player's start beyond its own depth, in units.
constexpr float kFinishClearance = 20;

// Refuses roads that are too long for their traffic and levels no rider can finish.
bool CheckPlayable(const spline::Spline& road, const RoadShape& shape, const PlayerSpawn& player,
                   float finishPercent, bool finishGiven, const std::vector<ExtraDeathZone>& zones,
                   float carSpacing, const content::FileContext& ctx) {
  // The context may already hold problems from elsewhere, so the result depends on whether this
  // call adds to the count.
  std::size_t before = ctx.problems->size();
  double length = road.length();
  if (!(length <= LevelLimits::kMaxRoadLength)) {
    ctx.Error("/road/points", "the road is " + std::to_string(static_cast<long long>(length)) +
                                  " units long; at most " +
                                  std::to_string(static_cast<int>(LevelLimits::kMaxRoadLength)) +
                                  " are allowed");
    // The only check that stops at once. Those below report and go on, so one level can get
    // several errors from them together.
    return false;
  }
  // Uses the smallest spacing, which gives the most cars: 10000 units at 20 apart counts as 500.
  // Zero means traffic is off or was not given, and skips the test.
  if (carSpacing > 0 && length / carSpacing > LevelLimits::kMaxCars)
    ctx.Error("/vehicleManager/minMaxSpawnCarDistance",
              "a spacing of " + std::to_string(carSpacing) + " puts over " +
                  std::to_string(LevelLimits::kMaxCars) + " cars on this road");
  // The surface: the run-up, the road less its gaps, the run-out.
  std::vector<engine::Vec2> gaps = shape.gaps;
  // Sorts a copy, since the shape keeps its gaps in file order. The sweep below needs them by
  // start: with [0.4, 1] ahead of [0, 0.5] it would pass over the first and stop at 0.5.
  std::sort(gaps.begin(), gaps.end(), [](auto a, auto b) { return a.x < b.x; });
  // The end of the stretch, counted from 0, that gaps cover without a break. [0, 0.5] and [0.4, 1]
  // take it to 0.5 and then 1, so no road is left; [0, 0.5] and [0.6, 1] leave it at 0.5.
  float covered = 0;
  for (const auto& g : gaps)
    if (g.x <= covered) covered = std::max(covered, g.y);
  if (covered >= 1) ctx.Error("/road/gaps", "the gaps leave no road to ride on");
  if (std::fabs(player.offset) > shape.width * 0.5f)
    ctx.Error("/player/offset", "places the player off the road (the road is " +
                                    std::to_string(shape.width) + " wide)");
  if (player.distance < -shape.runUp || player.distance > length + shape.runOut) {
    ctx.Error("/player/distance", "places the player off the end of the road");
  } else {
    // Negative on the run-up and above 1 on the run-out, so no gap can match there. A start
    // exactly on a gap's edge is accepted, as the gap tests are strict.
    double p = length > 0 ? player.distance / length : 0;
    for (const auto& g : gaps)
      if (p > g.x && p < g.y)
        ctx.Error("/player/distance", "places the player over a gap in the road");
    if (p >= finishPercent) ctx.Error("/player/distance", "places the player past the finish line");
  }
  Vec3 start = PointAtDistance(road, player.distance, player.offset);
  {
    // A road that comes back to where it began would put the finish line on the start: a rider
    // who never moves would win. The line must be well clear of the start.
    spline::Sample fs = road.Evaluate(finishPercent);
    // Moves the start into the finish trigger's own frame, whose centre is 4 above the road, so
    // that the turned box can be tested axis by axis.
    Vec3 local = glm::inverse(fs.rotation) * (start - (fs.position + Vec3(0, 4, 0)));
    // Half the trigger's size as LevelTemplate builds it, plus a margin; the two must be changed
    // together. On a road 20 wide this is (30, 6, 2) + (5, 5, 20), so a start within 35 across, 11
    // up or down and 22 along is refused.
    Vec3 reach = Vec3(shape.width + 40, 12, 4) * 0.5f + Vec3(5, 5, kFinishClearance);
    if (glm::all(glm::lessThanEqual(glm::abs(local), reach)))
      ctx.Error(finishGiven ? "/finish/percent" : "/road/points",
                "puts the finish line on the player's start (the road comes back to where it "
                "begins); expected the finish at least " +
                    std::to_string(static_cast<int>(kFinishClearance)) +
                    " units away from the start");
  }
  for (std::size_t i = 0; i < zones.size(); ++i) {
    // The same test as for the finish but with no margin and no lift: zones are centred on the
    // road itself, and just the box counts.
    spline::Sample zs = road.Evaluate(zones[i].percent);
    Vec3 centre = zs.position + zs.right() * zones[i].offset;
    Vec3 local = glm::inverse(zs.rotation) * (start - centre);
    if (glm::all(glm::lessThanEqual(glm::abs(local), zones[i].size * 0.5f)))
      ctx.Error(JoinPath("/deathZones", i), "covers the player's start");
  }
  return ctx.problems->size() == before;
}

}  // namespace

// Lays a left and a right vertex at each cross section and joins neighbouring sections with two
// triangles, leaving out the stretches in a gap. shape.width must be filled in beforehand.
std::shared_ptr<const physics::TriangleMesh> BuildRoadMesh(const spline::Spline& road,
                                                           const RoadShape& shape) {
  std::vector<Vec3> vertices;
  std::vector<std::uint32_t> indices;
  double length = road.length();
  float half = shape.width * 0.5f;
  // Cross sections every couple of units, tighter where the road bends.
  struct Section {
    Vec3 left, right;
    // The two outside values keep the extensions clear of gaps, which lie within 0 to 1: the
    // middle of the run-up comes to -0.5 and that of the run-out to 1.5.
    double percent;  // -1 before the start, 2 after the end
  };
  std::vector<Section> sections;
  auto add = [&](const spline::Sample& s, Vec3 along, double percent) {
    Vec3 side = s.right();
    // Dropping the height keeps the surface level from edge to edge even where the spline banks.
    // If nothing is left of the direction, a fixed one stands in so that the road keeps its width.
    side.y = 0;
    side = engine::SafeNormalize(side);
    if (side == Vec3(0)) side = engine::kRight;
    Vec3 c = s.position + along;
    sections.push_back({c - side * half, c + side * half, percent});
  };
  spline::Sample start = road.Evaluate(0), end = road.Evaluate(1);
  if (shape.runUp > 0) add(start, -start.forward() * shape.runUp, -1);
  // Even steps of about 2 units or less: a road of 101 units gets 51. At least one step is needed,
  // or a road of no length would divide by zero below.
  int steps = std::max(1, static_cast<int>(std::ceil(length / 2.0)));
  for (int i = 0; i <= steps; ++i) {
    double p = static_cast<double>(i) / steps;
    add(road.Evaluate(p), Vec3(0), p);
  }
  if (shape.runOut > 0) add(end, end.forward() * shape.runOut, 2);

  auto inGap = [&](double p) {
    for (const auto& g : shape.gaps)
      if (p > g.x && p < g.y) return true;
    return false;
  };
  for (std::size_t i = 0; i < sections.size(); ++i) {
    // Vertices are added before the gap test, so section i has its pair at 2i and 2i + 1 even
    // where no triangles use it. Skipping them would throw off the indices of all later sections.
    vertices.push_back(sections[i].left);
    vertices.push_back(sections[i].right);
    if (i == 0) continue;
    // A stretch is kept or dropped whole, by its middle, so a gap's edges settle on section
    // boundaries. On 100 units the sections are 0.02 apart, and a gap of [0.505, 0.545] takes in
    // the middles 0.51 and 0.53, opening the road from 0.50 to 0.54.
    double mid = (sections[i - 1].percent + sections[i].percent) * 0.5;
    if (inGap(mid)) continue;
    // a and b are the left and right of the section before, c and d those of this one.
    auto a = static_cast<std::uint32_t>(2 * (i - 1)), b = a + 1, c = a + 2, d = a + 3;
    // Wound so the normals point up.
    indices.insert(indices.end(), {a, c, b, b, c, d});
  }
  return physics::TriangleMesh::Build(std::move(vertices), std::move(indices));
}

namespace {

// A level as its file describes it, read and checked: what the level's template builds from.
struct LevelDesc {
  std::vector<Vec3> points;
  // Its width stays unset by the readers; ParseLevel copies roadWidth into it once they are done.
  RoadShape shape;
  // carSpacing is the minimum spacing, kept for CheckPlayable; the manager itself gets the full
  // pair through a setter.
  float roadWidth = 20, carSpacing = 0;
  engine::MaterialRef roadMaterial;
  // Gathers setters for the level's VehicleManager; the next field does the same for its
  // BotManager.
  std::shared_ptr<content::ComponentDesc> traffic = std::make_shared<content::ComponentDesc>();
  std::shared_ptr<content::ComponentDesc> bots = std::make_shared<content::ComponentDesc>();
  PlayerSpawn player;
  float finishPercent = 1;
  bool finishGiven = false;  // the file says where the finish is
  // What the sound plays this level in; the race never reads it.
  struct {
    int key = LevelMusic::kDefaultKey;
    bool minor = true;
    float tempo = LevelMusic::kDefaultTempo;
  } music;
  std::vector<ExtraDeathZone> zones;
  Looks looks;  // only the renderer reads them
};

// The road's points, its run-up and run-out and its gaps.
void ReadRoad(Reader& r, const content::FileContext& ctx, LevelDesc& l) {
  if (const Json* road = r.ObjectOf("road", true)) {
    Reader rr(*road, "/road", ctx);
    const Json* list = rr.ArrayOf("points", true);
    if (list && list->size() > static_cast<std::size_t>(LevelLimits::kMaxRoadPoints)) {
      ctx.Error("/road/points", "expected at most " + std::to_string(LevelLimits::kMaxRoadPoints) +
                                    " points, found " + std::to_string(list->size()));
      // Dropping the whole list gives one error for its length instead of going through all its
      // points.
      list = nullptr;
    }
    if (list) {
      for (std::size_t i = 0; i < list->size(); ++i)
        if (auto p = content::ReadVec3((*list)[i], JoinPath("/road/points", i), ctx)) {
          std::string at = JoinPath("/road/points", i);
          if (glm::any(glm::greaterThan(glm::abs(*p), Vec3(LevelLimits::kMaxCoordinate)))) {
            ctx.Error(at, "expected coordinates of at most " +
                              std::to_string(static_cast<int>(LevelLimits::kMaxCoordinate)) +
                              " in size");
            // A point out of range is not stored, so the next one is compared with the last point
            // that was.
            continue;
          }
          if (!l.points.empty() && glm::distance(l.points.back(), *p) < 1e-3f) {
            ctx.Error(at, "repeats the point before it");
          } else if (!l.points.empty()) {
            // Riders ride on the road, not up a wall: no stretch may be steeper than 1 in 1.
            Vec3 d = *p - l.points.back();
            float run = std::sqrt(d.x * d.x + d.z * d.z), rise = std::fabs(d.y);
            // The run is measured on the ground plane, so 12 up over 10 along is refused while 10
            // over 10 passes.
            if (rise > run)
              ctx.Error(at, "climbs " + std::to_string(std::lround(rise)) + " units over " +
                                std::to_string(std::lround(run)) +
                                " from the point before it; expected a road along the ground (at "
                                "most 1 unit up or down per unit along)");
          }
          // Points reported as repeated or too steep are still stored, so that the next one is
          // measured from its real neighbour. The level is refused in the end all the same.
          l.points.push_back(*p);
        }
      if (list->size() < 2)
        ctx.Error("/road/points",
                  "expected at least 2 points, found " + std::to_string(list->size()));
    }
    if (auto v = rr.Float("runUp", 0, 1000)) l.shape.runUp = *v;
    if (auto v = rr.Float("runOut", 0, 1000)) l.shape.runOut = *v;
    const Json* gaps = rr.ArrayOf("gaps");
    if (gaps && gaps->size() > static_cast<std::size_t>(LevelLimits::kMaxGaps)) {
      rr.Error("gaps", "expected at most " + std::to_string(LevelLimits::kMaxGaps) + " gaps");
      gaps = nullptr;
    }
    if (gaps) {
      for (std::size_t i = 0; i < gaps->size(); ++i) {
        std::string path = JoinPath("/road/gaps", i);
        const Json& g = (*gaps)[i];
        if (!g.is_array() || g.size() != 2) {
          ctx.Error(path, "expected a gap [fromPercent, toPercent]");
          continue;
        }
        auto ga = content::ReadNumber(g[0], JoinPath(path, 0), ctx);
        auto gb = content::ReadNumber(g[1], JoinPath(path, 1), ctx);
        if (!ga || !gb) continue;
        float a = *ga, b = *gb;
        if (a < 0 || b > 1 || a >= b) {
          ctx.Error(path, "expected 0 <= fromPercent < toPercent <= 1");
          continue;
        }
        // Gaps may overlap and come in any order; the code that uses them here copes with both.
        l.shape.gaps.push_back({a, b});
      }
    }
    rr.Finish();
  }
}

// The traffic: lanes, the road's width and pictures, the cars and their spacing.
void ReadTraffic(Reader& r, content::ParseScope& scope, LevelDesc& l) {
  const content::FileContext& ctx = *scope.ctx;
  const content::Library& lib = *scope.library;
  const content::ComponentRegistry& reg = lib.registry();
  float edge = 0.4f;
  int laneCount = 3;
  std::string roadMaterialName = "road";
  if (const Json* v = r.ObjectOf("vehicleManager", true)) {
    Reader vr(*v, "/vehicleManager", ctx);
    content::Fields<VehicleManager> f(vr, scope, *l.traffic);
    if (auto n = vr.Int("laneCount", 1, 16)) laneCount = *n;
    // Set whether or not the file gives a count, so the 3 above is used rather than the
    // component's own default. The road's width and edges below are treated the same way.
    f.Set(
        [laneCount](VehicleManager& c, const content::BuildContext&) { c.laneCount = laneCount; });
    if (auto x = vr.Float("roadEdgeWidth", 0)) edge = *x;
    if (auto x = vr.Float("roadWidth", LevelLimits::kMinRoadWidth, LevelLimits::kMaxRoadWidth))
      l.roadWidth = *x;
    f.Set([roadWidth = l.roadWidth, edge](VehicleManager& c, const content::BuildContext&) {
      c.roadWidth = roadWidth;
      c.roadEdgeWidth = edge;
    });
    // The strips lie on both sides: on a road 20 wide, edges of 10 each would take it all.
    if (2 * edge >= l.roadWidth)
      vr.Error("roadEdgeWidth", "the two edge strips leave no room for lanes");
    if (auto d = SpacingPair(f, "minMaxSpawnCarDistance", &VehicleManager::minMaxSpawnCarDistance,
                             LevelLimits::kMinCarSpacing))
      l.carSpacing = d->x == 0 || d->y == 0 ? 0.f : d->x;
    f.Templates("carTemplates", &VehicleManager::carTemplates, true);
    // The names are read a second time to check what the templates contain. Names with no template
    // are passed over, so the error here concerns known templates without a Car.
    if (auto list = vr.Strings("carTemplates", true))
      for (std::size_t i = 0; i < list->size(); ++i)
        if (lib.HasTemplate((*list)[i]) && !DescHas(lib, reg, (*list)[i], "Car"))
          ctx.Error(JoinPath("/vehicleManager/carTemplates", i),
                    LacksComponent(lib, (*list)[i], "Car"));
    std::vector<std::string> textures = {"road_1", "road_2", "road_3", "road_4", "road_5"};
    // Entry i is the road painted with i + 1 lanes: every lane count needs its picture.
    if (auto t = vr.Strings("textures")) {
      // The file's pictures replace the default five rather than adding to them, so a level with
      // more lanes must list them from one lane up.
      textures = *t;
      if (static_cast<int>(textures.size()) < laneCount)
        vr.Error("textures", "expected at least laneCount (" + std::to_string(laneCount) +
                                 ") road pictures, found " + std::to_string(textures.size()));
    } else if (static_cast<int>(textures.size()) < laneCount) {
      vr.Error("laneCount", "expected at most " + std::to_string(textures.size()) +
                                " lanes: the default road pictures cover 1 to " +
                                std::to_string(textures.size()) +
                                " lanes (give \"textures\" for more)");
    }
    std::vector<engine::TextureRef> refs;
    for (auto& t : textures) refs.push_back(lib.TextureNamed(t));
    f.Set([refs](VehicleManager& c, const content::BuildContext&) { c.textures = refs; });
    if (auto m = vr.String("roadMaterial")) roadMaterialName = *m;
    vr.Finish();
  }
  // Looked up even when the file names no material, so the default has to exist in the library
  // too.
  l.roadMaterial = lib.FindMaterial(roadMaterialName);
  if (!l.roadMaterial)
    ctx.Error("/vehicleManager/roadMaterial", lib.UnknownMaterialMessage(roadMaterialName));
}

void ReadBots(Reader& r, content::ParseScope& scope, LevelDesc& l) {
  const content::FileContext& ctx = *scope.ctx;
  const content::Library& lib = *scope.library;
  const content::ComponentRegistry& reg = lib.registry();
  if (const Json* v = r.ObjectOf("botManager", true)) {
    Reader br(*v, "/botManager", ctx);
    content::Fields<BotManager> f(br, scope, *l.bots);
    f.Int("botCount", &BotManager::botCount, 0, LevelLimits::kMaxBots);
    // Unlike the cars, bots get no least spacing: the default of 0 lets any ordered pair through.
    SpacingPair(f, "minMaxBotDistance", &BotManager::minMaxBotDistance);
    f.Template("botTemplate", &BotManager::botTemplate);
    if (auto t = br.String("botTemplate", true))
      if (lib.HasTemplate(*t) && !DescHas(lib, reg, *t, "AI"))
        br.Error("botTemplate", LacksComponent(lib, *t, "AI"));
    f.Materials("botColors", &BotManager::botColors, true);
    br.Finish();
  }
}

// The player's template, where it starts and what the level changes of it.
void ReadPlayer(Reader& r, content::ParseScope& scope, LevelDesc& l) {
  const content::FileContext& ctx = *scope.ctx;
  const content::Library& lib = *scope.library;
  const content::ComponentRegistry& reg = lib.registry();
  if (const Json* v = r.ObjectOf("player", true)) {
    Reader pr(*v, "/player", ctx);
    if (auto t = pr.String("template", true)) {
      l.player.templateName = *t;
      if (!lib.HasTemplate(*t)) {
        pr.Error("template", lib.UnknownTemplateMessage(*t));
      } else if (!DescHas(lib, reg, *t, "PlayerController")) {
        pr.Error("template", LacksComponent(lib, *t, "PlayerController"));
      }
    }
    // Just a coarse limit. Whether the start is on the road depends on its length, run-up and
    // run-out, and CheckPlayable settles that.
    if (auto d = pr.Float("distance", -LevelLimits::kMaxDistance, LevelLimits::kMaxDistance))
      l.player.distance = *d;
    if (auto o = pr.Float("offset", -LevelLimits::kMaxRoadWidth, LevelLimits::kMaxRoadWidth))
      l.player.offset = *o;
    if (const Json* o = pr.ObjectOf("overrides")) {
      Reader orr(*o, "/player/overrides", ctx);
      const auto* entry = reg.Find("PlayerController");
      // Parse with the same fields as in a template.
      content::ComponentDesc d;
      // The setters go into a separate description, so the player's template stays as it is for
      // other levels that use it.
      entry->parse(orr, scope, d);
      l.player.overrides = std::move(d);
      l.player.hasOverrides = true;
      orr.Finish();
    }
    pr.Finish();
  }
}

// The finish line, the level's music and its extra death zones.
void ReadFinishMusicAndZones(Reader& r, const content::FileContext& ctx, LevelDesc& l) {
  if (const Json* v = r.ObjectOf("finish")) {
    // Goes by the key being there, not by its value; CheckPlayable uses it to choose whether to
    // blame the finish or the road's points.
    l.finishGiven = v->contains("percent");
    Reader fr(*v, "/finish", ctx);
    if (auto p = fr.Float("percent", 0.01f, 1)) l.finishPercent = *p;
    fr.Finish();
  }
  if (const Json* v = r.ObjectOf("music")) {
    Reader mr(*v, "/music", ctx);
    if (auto k = mr.String("key")) {
      if (auto semitone = NoteNamed(*k))
        l.music.key = *semitone;
      else
        mr.Error("key",
                 "expected a note name: a letter A to G, then # (sharp) or b (flat) if "
                 "need be, such as \"A\", \"F#\" or \"Bb\"");
    }
    if (auto m = mr.String("mode")) {
      if (*m == "major" || *m == "minor")
        l.music.minor = *m == "minor";
      else
        mr.Error("mode", "expected \"major\" or \"minor\"");
    }
    if (auto t = mr.Float("tempo", LevelMusic::kMinTempo, LevelMusic::kMaxTempo))
      l.music.tempo = *t;
    mr.Finish();
  }
  const Json* zoneList = r.ArrayOf("deathZones");
  if (zoneList && zoneList->size() > static_cast<std::size_t>(LevelLimits::kMaxDeathZones)) {
    r.Error("deathZones",
            "expected at most " + std::to_string(LevelLimits::kMaxDeathZones) + " death zones");
    zoneList = nullptr;
  }
  if (const Json* list = zoneList) {
    for (std::size_t i = 0; i < list->size(); ++i) {
      Reader zr((*list)[i], JoinPath("/deathZones", i), ctx);
      ExtraDeathZone z;
      if (auto p = zr.Float("percent", 0, 1, true)) z.percent = *p;
      if (auto o = zr.Float("offset", -LevelLimits::kMaxDistance, LevelLimits::kMaxDistance))
        z.offset = *o;
      if (auto s = zr.Vector3("size")) {
        if (glm::any(glm::lessThan(*s, Vec3(0))) ||
            glm::any(glm::greaterThan(*s, Vec3(LevelLimits::kMaxZoneSize))))
          zr.Error("size", "expected sizes between 0 and " +
                               std::to_string(static_cast<int>(LevelLimits::kMaxZoneSize)));
        else
          z.size = *s;
      }
      zr.Finish();
      // Added even when a field was refused, so positions in the list match those in the file.
      l.zones.push_back(z);
    }
  }
}

// The level's road spline, made the first time something needs it: the check of whether the
// level can be played, or its first spawn.
using SplineRef = std::shared_ptr<const spline::Spline>;
// Fills the caller's slot on first use and returns a reference to it, so the result is good for as
// long as that slot is. Later calls with the same slot ignore `l`.
const SplineRef& SplineOf(const LevelDesc& l, SplineRef& held) {
  if (!held) held = std::make_shared<const spline::Spline>(l.points);
  return held;
}

// The level's template: its road surface and hierarchy are built the first time it is spawned
// (a game loads every level and plays one).
engine::TemplateRef LevelTemplate(const std::string& name, const content::Library& lib,
                                  std::shared_ptr<const LevelDesc> level,
                                  std::shared_ptr<SplineRef> spline) {
  struct Road {
    std::shared_ptr<const spline::Spline> spline;
    std::shared_ptr<const physics::TriangleMesh> mesh;
    // Starts inside out, so the first vertex sets both corners.
    Vec3 lo{1e30f}, hi{-1e30f};  // the surface's bounds: the big death zone lies around them
  };
  // Held by a shared pointer so that copies of the build function see the same road: a second
  // spawn reuses the spline and mesh.
  auto built = std::make_shared<std::optional<Road>>();
  // Copies the shape at this moment, so its width must already be set when LevelTemplate is
  // called.
  auto roadOf = [built, spline, level, shape = level->shape]() -> const Road& {
    if (!*built) {
      Road r;
      r.spline = SplineOf(*level, *spline);
      r.mesh = BuildRoadMesh(*r.spline, shape);
      for (const Vec3& v : r.mesh->vertices) {
        r.lo = glm::min(r.lo, v);
        r.hi = glm::max(r.hi, v);
      }
      *built = std::move(r);
    }
    return **built;
  };

  auto t = std::make_shared<engine::Template>();
  t->name = name;
  // The level's description is kept alive by the template, but the library is held by a plain
  // pointer and must outlive it.
  t->build = [level, roadOf, libPtr = &lib](engine::GameObject& root) {
    const LevelDesc& l = *level;
    const Road& built = roadOf();
    const std::shared_ptr<const spline::Spline>& road = built.spline;
    const Vec3 lo = built.lo, hi = built.hi;
    engine::Scene& scene = root.scene();
    content::BuildContext bc;
    bc.library = libPtr;
    root.AddComponent<spline::RoadSpline>().SetSpline(road);
    auto& vmc = root.AddComponent<VehicleManager>();
    vmc.roadMaterial = l.roadMaterial;
    vmc.runOut = l.shape.runOut;
    // Runs on each spawn, in the order the fields were read. The values assigned above come first,
    // so a setter for the same field would win.
    for (auto& s : l.traffic->setters) s(vmc, bc);
    auto& bmc = root.AddComponent<BotManager>();
    for (auto& s : l.bots->setters) s(bmc, bc);
    auto& tune = root.AddComponent<LevelMusic>();
    tune.key = l.music.key;
    tune.minor = l.music.minor;
    tune.tempo = l.music.tempo;
    root.AddComponent<LevelLooks>().looks = l.looks;

    engine::GameObject& surface = scene.CreateObject("Road", &root.transform());
    surface.layer = kGroundLayer;
    surface.AddComponent<physics::MeshCollider>().SetMesh(built.mesh);
    auto& rend = surface.AddComponent<engine::Renderer>();
    rend.mesh = "road";
    rend.SetSharedMaterial(l.roadMaterial);

    spline::Sample fs = road->Evaluate(l.finishPercent);
    // Raised by 4 with a height of 12, the box reaches from 2 below the road to 10 above it, and
    // 20 past each edge, so a rider in the air or off to the side still crosses it.
    AddTrigger(root, "Finish", "Finish", fs.position + Vec3(0, 4, 0), fs.rotation,
               {l.roadWidth + 40, 12, 4});
    // Lies under the whole level to catch falls. With the lowest road at height 0 the centre is at
    // -23 and the box spans -38 to -8; it reaches 200 beyond the road's bounds on each side.
    AddTrigger(root, "DeathZone", "Death", {(lo.x + hi.x) / 2, lo.y - 8 - 15, (lo.z + hi.z) / 2},
               engine::Identity(), {hi.x - lo.x + 400, 30, hi.z - lo.z + 400});
    auto& hazards = root.AddComponent<RoadHazards>();
    hazards.gaps = l.shape.gaps;
    const double length = road->length();
    for (std::size_t i = 0; i < l.zones.size(); ++i) {
      spline::Sample zs = road->Evaluate(l.zones[i].percent);
      AddTrigger(root, "DeathZone" + std::to_string(i + 1), "Death",
                 zs.position + zs.right() * l.zones[i].offset, zs.rotation, l.zones[i].size);
      // Turns the zone's depth into a share of the road, for code that thinks in percent: 20 deep
      // on 1000 units is 0.01 either way, so a zone at 0.5 spans 0.49 to 0.51. Near the road's
      // ends the span may pass 0 or 1.
      const float half = length > 0 ? static_cast<float>(l.zones[i].size.z * 0.5 / length) : 0.f;
      hazards.deathZones.push_back({l.zones[i].percent - half, l.zones[i].percent + half});
    }

    // Looked up at spawn, by which time a template that was not yet parsed when the level was read
    // can be found. With none, the level is built without a rider.
    if (const content::ObjectDesc* pd = libPtr->FindDesc(l.player.templateName)) {
      engine::GameObject& rider = scene.CreateObject(l.player.templateName, &root.transform());
      content::BuildContext pc;
      pc.library = libPtr;
      content::BuildInto(*pd, rider, pc, "");
      // The order matters: components are created, then given the template's settings, then the
      // level's overrides, so the last to write a field wins.
      content::ApplySettings(*pd, rider, pc);
      if (l.player.hasOverrides)
        if (auto* controller = rider.GetComponent<PlayerController>())
          for (auto& s : l.player.overrides.setters) s(*controller, pc);
      spline::Sample s0 = road->Evaluate(0);
      rider.transform().SetPosition(PointAtDistance(*road, l.player.distance, l.player.offset));
      // Faces along the road with the slope left out, so the rider starts upright even where the
      // road climbs.
      rider.transform().SetRotation(
          engine::LookRotation(engine::Vec3(s0.forward().x, 0, s0.forward().z)));
    }
  };
  return t;
}

}  // namespace

engine::TemplateRef ParseLevel(const Json& doc, const std::string& name,
                               content::ParseScope& scope) {
  const content::FileContext& ctx = *scope.ctx;
  const content::Library& lib = *scope.library;
  const content::ComponentRegistry& reg = lib.registry();
  // Problems from before this call don't count against this level.
  std::size_t problemsBefore = ctx.problems->size();
  Reader r(doc, "", ctx);
  if (!r.ok()) return nullptr;
  auto level = std::make_shared<LevelDesc>();
  LevelDesc& l = *level;
  ReadRoad(r, ctx, l);
  ReadTraffic(r, scope, l);
  ReadBots(r, scope, l);
  ReadPlayer(r, scope, l);
  ReadFinishMusicAndZones(r, ctx, l);
  ReadLooks(r, l.looks);
  // Free text, but text all the same.
  r.String("name");
  r.String("description");
  r.Finish();
  // References in the player's overrides name objects of the player's template.
  if (const content::ObjectDesc* pd = lib.FindDesc(l.player.templateName))
    content::CheckRefs(*pd, scope, reg, false);
  // Past this point the spline is sure of at least two points, and the check and the template work
  // from values that raised no problem.
  if (ctx.problems->size() != problemsBefore || l.points.size() < 2) return nullptr;

  // The width is read with the traffic, but the check and the mesh take it from the shape, so this
  // must come before both.
  l.shape.width = l.roadWidth;
  // Whether the level can be played needs its spline, the costly part of loading a level; a host
  // that plays another level leaves it for later.
  auto spline = std::make_shared<SplineRef>();
  // Holds its own references, so it can run after this function has returned, and reports to the
  // context it is handed then rather than to this one.
  auto check = [level, spline](const content::FileContext& at) {
    const LevelDesc& d = *level;
    return CheckPlayable(*SplineOf(d, *spline), d.shape, d.player, d.finishPercent, d.finishGiven,
                         d.zones, d.carSpacing, at);
  };
  // When deferred, the template is returned unchecked, and an unplayable level comes to light only
  // once laterCheck is run.
  if (scope.deferChecks)
    scope.laterCheck = check;
  else if (!check(ctx))
    return nullptr;
  return LevelTemplate(name, lib, std::move(level), std::move(spline));
}

}  // namespace game
