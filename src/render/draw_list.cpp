#include "render/draw_list.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/game_object.h"
#include "engine/particles.h"
#include "engine/renderer.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/tube_renderer.h"
#include "engine/ui.h"
#include "engine/ui_animation.h"
#include "engine/ui_input.h"
#include "game/bots/ai.h"
#include "game/bots/bot_looks.h"
#include "game/hook/hook.h"
#include "game/race/leaderboard.h"
#include "game/race/pause_layout.h"
#include "game/race/screens.h"
#include "game/riders/player_base.h"
#include "game/riders/player_controller.h"
#include "game/traffic/car.h"
#include "game/traffic/vehicle_manager.h"
#include "physics/collider.h"
#include "render/font.h"
#include "render/level_look.h"
#include "render/rider.h"
#include "render/screen_share.h"
#include "spline/road_spline.h"

namespace render {

namespace {

constexpr int kUiLayer = 5;
constexpr float kLodDistance = 130;         // cars nearer than this show their detailed model
constexpr float kTagDistance = 140;         // name tags fade out towards this distance
constexpr float kTagWorldPerPixel = 0.02f;  // world-space UI: world units per UI pixel
// How long a popup shows after its trigger, its fade included.
constexpr float kPopupSeconds = 1.3f;

// A flag's position here is the number put in the draw list, so reordering the names changes which
// number each one gets.
const char* const kFlags[] = {"flag_br", "flag_de", "flag_es", "flag_fr", "flag_gb",
                              "flag_in", "flag_it", "flag_jp", "flag_kr", "flag_mx",
                              "flag_ng", "flag_pl", "flag_tr", "flag_us"};

// The layer may be set on the object itself or on an ancestor.
bool UnderUiCanvas(const engine::GameObject& g) {
  for (const engine::Transform* t = &g.transform(); t; t = t->parent())
    if (t->gameObject().layer == kUiLayer) return true;
  return false;
}

// The nearest rider at or above the object, or null if it belongs to none.
const game::PlayerBase* RiderOf(const engine::GameObject& g) {
  for (const engine::Transform* t = &g.transform(); t; t = t->parent())
    if (auto* p = t->gameObject().GetComponent<game::PlayerBase>()) return p;
  return nullptr;
}

// The name a report gives a rider: "player" for the player's, a bot's name tag's name.
std::string RiderName(const game::PlayerBase* rider) {
  if (!rider) return "";
  if (rider->isPlayer()) return "player";
  if (auto* tag = rider->gameObject().GetComponentInChildren<game::BotNameDisplay>(true))
    if (tag->playerName) return tag->playerName->text;
  return rider->gameObject().name();
}

// The renderer whose material gives a rider the colour it is known by: its body's (a bot's
// drawn looks), or null. `renderers` is the caller's, kept from frame to frame.
const engine::Renderer* LooksRenderer(const game::PlayerBase& rider,
                                      std::vector<engine::Renderer*>& renderers) {
  renderers.clear();
  rider.gameObject().GetComponentsInChildren<engine::Renderer>(renderers);
  for (const engine::Renderer* r : renderers)
    if (r->mesh == "rider" && r->sharedMaterial()) return r;
  return nullptr;
}

bool IsUnder(const engine::GameObject& g, const engine::GameObject& root) {
  for (const engine::Transform* t = &g.transform(); t; t = t->parent())
    if (&t->gameObject() == &root) return true;
  return false;
}

// Scrambles an integer into a repeatable number from 0 up to but not including 1. Keeping 24 bits
// lets a float hold the value exactly, so rounding cannot push it up to 1.
float Hash(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return static_cast<float>(x & 0xffffff) / float(0x1000000);
}

// Stays from 0 upwards for negative input too: -0.25 gives 0.75.
float Fract(float x) {
  return x - std::floor(x);
}

CameraView MakeCamera(Vec3 position, engine::Quat r, float fieldOfView, float nearClip,
                      float farClip, int width, int height) {
  CameraView v;
  v.position = position;
  v.forward = r * engine::kForward;
  v.right = r * engine::kRight;
  v.up = r * engine::kUp;
  v.fieldOfView = fieldOfView;
  v.nearClip = nearClip;
  v.farClip = farClip;
  v.tanHalfFov = std::tan(glm::radians(fieldOfView) * 0.5f);
  // The game's camera looks along +z with +x on the right; GL's looks along -z.
  Mat4 worldToCamera = glm::mat4_cast(glm::inverse(r)) * glm::translate(Mat4(1), -v.position);
  v.view = glm::scale(Mat4(1), Vec3(1, 1, -1)) * worldToCamera;
  float aspect = height > 0 ? float(width) / float(height) : 1.f;
  v.projection = glm::perspective(glm::radians(fieldOfView), aspect, nearClip, farClip);
  return v;
}

float SmoothStep(float t) {
  t = std::clamp(t, 0.f, 1.f);
  return t * t * (3 - 2 * t);
}

constexpr float kFallTurnSeconds = 0.7f;  // the held view turns to the fall's spot
constexpr float kBurstSeconds = 1.2f;
constexpr float kArrivalSeconds = 1.f;  // the game-over panel rises into place

float GlowOf(const std::string& material) {
  // The first match wins, so a name holding both words gets the weaker 0.55.
  if (material.find("selected") != std::string::npos) return 0.55f;
  if (material.find("highlight") != std::string::npos) return 0.8f;
  if (material == "effects") return 0.7f;
  return 0;
}

}  // namespace

// The lists a build fills from the scene's searches, and what it keeps of the road: kept by a
// DrawListBuilder from frame to frame.
struct DrawListBuilder::Scratch {
  // Every renderer and car of the scene, shown or not: the slots say which are shown.
  std::vector<engine::Renderer*> renderers;
  std::vector<game::Car*> cars;
  std::vector<game::PlayerBase*> riders;
  std::vector<engine::TubeRenderer*> tubes;
  std::vector<engine::ParticleEffect*> effects;
  std::vector<game::BotNameDisplay*> tags;
  std::vector<engine::UIElement*> uiElements;
  std::vector<const engine::UIElement*> elements;
  // What the models' walk needs of each renderer, kept while the scene's renderers and cars
  // stay the same (a renderer's mesh, size and offset are set when it is made), so that the
  // walk reads little more than the pose of what lies out of view.
  struct Slot {
    const engine::Renderer* renderer = nullptr;
    const engine::Transform* transform = nullptr;
    Vec3 size{1}, offset{0};
    bool road = false, rider = false, hook = false;  // its mesh: "road", "rider", "hook"
    Model model = Model::Box;
    // Found when first drawn: the rider a body belongs to (while it stays under it), and the
    // parent's renderer (for the parent it had then).
    const game::PlayerBase* owner = nullptr;
    const engine::Transform* parentSeen = nullptr;
    const engine::Renderer* parentRenderer = nullptr;
    // A car body model: its car shows one of its `lods` models by the camera's distance.
    const game::Car* car = nullptr;
    std::uint32_t lod = 0, lods = 0;
  };
  std::vector<Slot> slots;
  // Each car, with its first body model's pose and size for its shadow and the models the
  // selection look paints.
  struct CarSlot {
    const game::Car* car = nullptr;
    const engine::Transform* transform = nullptr;  // null: no first model
    Vec3 size{1};
    std::uint32_t firstLod = 0, lodCount = 0;  // in carLods
  };
  std::vector<CarSlot> carSlots;
  std::vector<const engine::Renderer*> carLods;
  // The lists and the scene the slots were made for.
  std::vector<engine::Renderer*> slotRenderers;
  std::vector<game::Car*> slotCars;
  const engine::Scene* slotScene = nullptr;
  std::uint64_t slotSerial = 0, slotGeneration = 0;
  // Grows whenever the slots are made again: the scene's components may have come or gone, so
  // what was kept of them (by address) is found again.
  std::uint64_t epoch = 0;
  std::vector<Slot> lodSlots;  // scratch of MakeSlots, by renderer
  void KeepSlots(const engine::Scene& scene);
  // Rider figures made this frame or before, by what makes them: their parts in their own
  // colours, painted per rider.
  struct Figure {
    Pose pose = Pose::Ride;
    float time = 0;  // for a pose that moves; 0 for the rest
    Vec3 size{0}, offset{0};
    std::vector<RiderPart> parts;
    bool hasDeltas = false;
    AccessoryDeltas deltas;
  };
  std::vector<Figure> figures;
  Figure& FigureOf(Pose pose, float time, Vec3 size, Vec3 offset);
  std::vector<RiderPart> parts;
  std::vector<engine::Renderer*> looks;  // a rider's renderers, for its colour
  // Each rider's body renderer found so far, by rider: the body stays a rider's while it is
  // shown under it, so it is looked for again only when it is not.
  std::vector<std::pair<const game::PlayerBase*, const engine::Renderer*>> bodies;
  std::uint64_t bodiesEpoch = 0;
  Vec4 LooksColour(const game::PlayerBase& rider);
  std::vector<game::AI*> ais;
  std::vector<std::pair<const engine::Renderer*, Vec4>> selectedPaint;
  std::vector<const engine::GameObject*> selectedRoots;
  // The last rider body whose accessories' moves were worked out this frame, and those moves
  // in world space.
  const engine::Renderer* deltaBody = nullptr;
  Mat4 headAround{1}, chestAround{1};
  float headY = 0;
  std::vector<NameTag> keptTags;
  std::vector<Vec4> tagBoxes;
  // The last list's texts, whose buffers the next one's take over: a text as long as last
  // frame's allocates nothing.
  std::vector<std::string> spareTexts;
  // The level's finish line, found once while it stays under the level, and its percent along
  // the road, worked out again when it moves.
  const engine::GameObject* finishRoot = nullptr;
  const engine::GameObject* finish = nullptr;
  std::uint64_t finishEpoch = 0;
  const spline::Spline* finishRoad = nullptr;
  Vec3 finishAt{0};
  float finishPercent = 1;
  const engine::GameObject* FinishOf(const engine::GameObject& root) {
    if (!finish || finishEpoch != epoch || finishRoot != &root || finish->name() != "Finish" ||
        !IsUnder(*finish, root)) {
      finishEpoch = epoch;
      finishRoot = &root;
      finish = root.FindChild("Finish");
    }
    return finish;
  }
  float FinishPercent(const spline::RoadSpline& road, Vec3 at) {
    if (finishRoad != road.get() || finishAt != at || !finishRoad) {
      finishRoad = road.get();
      finishAt = at;
      finishPercent = static_cast<float>(road.Project(at).percent);
    }
    return finishPercent;
  }
  // The road mesh's lowest point, found once per mesh.
  std::weak_ptr<const physics::TriangleMesh> lowestOf;
  float lowest = 0;
  // The level's death zones, found once per road mesh.
  std::weak_ptr<const physics::TriangleMesh> zonesOf;
  std::shared_ptr<const std::vector<DeathZoneBox>> deathZones;
};

void DrawListBuilder::Scratch::KeepSlots(const engine::Scene& scene) {
  if (slotScene == &scene && slotSerial == scene.serial() &&
      slotGeneration == scene.componentsGeneration() && slotRenderers == renderers &&
      slotCars == cars)
    return;
  ++epoch;
  slotScene = &scene;
  slotSerial = scene.serial();
  slotGeneration = scene.componentsGeneration();
  slotRenderers = renderers;
  slotCars = cars;
  // Every car's body models that it chooses between, by renderer.
  lodSlots.clear();
  carSlots.clear();
  carLods.clear();
  for (const game::Car* car : cars) {
    const auto& lods = car->carBodyLODsRenderer;
    CarSlot c;
    c.car = car;
    if (!lods.empty() && lods[0]) {
      c.transform = &lods[0]->gameObject().transform();
      c.size = lods[0]->size;
    }
    c.firstLod = static_cast<std::uint32_t>(carLods.size());
    for (const auto& lod : lods) carLods.push_back(lod.get());
    c.lodCount = static_cast<std::uint32_t>(lods.size());
    carSlots.push_back(c);
    if (lods.size() < 2) continue;
    for (std::size_t i = 0; i < lods.size(); ++i)
      if (lods[i]) {
        Slot s;
        s.renderer = lods[i].get();
        s.car = car;
        s.lod = static_cast<std::uint32_t>(i);
        s.lods = static_cast<std::uint32_t>(lods.size());
        lodSlots.push_back(s);
      }
  }
  auto byRenderer = [](const Slot& a, const Slot& b) { return a.renderer < b.renderer; };
  std::stable_sort(lodSlots.begin(), lodSlots.end(), byRenderer);
  slots.clear();
  for (const engine::Renderer* r : renderers) {
    Slot s;
    s.renderer = r;
    s.transform = &r->gameObject().transform();
    s.size = r->size;
    s.offset = r->offset;
    s.road = r->mesh == "road";
    s.rider = r->mesh == "rider";
    s.hook = r->mesh == "hook";
    s.model = ModelForMesh(r->mesh);
    Slot key;
    key.renderer = r;
    auto it = std::lower_bound(lodSlots.begin(), lodSlots.end(), key, byRenderer);
    if (it != lodSlots.end() && it->renderer == r) {
      s.car = it->car;
      s.lod = it->lod;
      s.lods = it->lods;
    }
    slots.push_back(s);
  }
}

Vec4 DrawListBuilder::Scratch::LooksColour(const game::PlayerBase& rider) {
  if (bodiesEpoch != epoch) {
    bodies.clear();
    bodiesEpoch = epoch;
  }
  auto it = std::lower_bound(
      bodies.begin(), bodies.end(), &rider,
      [](const auto& entry, const game::PlayerBase* r) { return entry.first < r; });
  const engine::Renderer* body = it != bodies.end() && it->first == &rider ? it->second : nullptr;
  if (!body || !body->gameObject().activeInHierarchy() || !body->sharedMaterial() ||
      !IsUnder(body->gameObject(), rider.gameObject())) {
    body = LooksRenderer(rider, looks);
    if (it != bodies.end() && it->first == &rider)
      it->second = body;
    else
      bodies.insert(it, {&rider, body});
  }
  return body ? body->sharedMaterial()->color : Vec4(0.9f, 0.9f, 0.85f, 1);
}

DrawListBuilder::Scratch::Figure& DrawListBuilder::Scratch::FigureOf(Pose pose, float time,
                                                                     Vec3 size, Vec3 offset) {
  if (!PoseMoves(pose)) time = 0;
  Figure* stale = nullptr;
  for (Figure& f : figures) {
    if (f.pose != pose || f.size != size || f.offset != offset) continue;
    if (f.time == time) return f;
    stale = &f;
  }
  // A moving pose's figure of another moment is made again in its place.
  Figure& f = stale ? *stale : figures.emplace_back();
  f.pose = pose;
  f.time = time;
  f.size = size;
  f.offset = offset;
  f.hasDeltas = false;
  BuildRider(pose, time, Vec4(1), size, offset, f.parts);
  return f;
}

namespace {

// InView for one camera and frame, its constants worked out once: the same arithmetic.
struct ViewTest {
  Vec3 position{0}, forward{0, 0, 1}, right{1, 0, 0}, up{0, 1, 0};
  float farClip = 1000, tanX = 0, tanY = 0, slackX = 1, slackY = 1;
  ViewTest() = default;
  ViewTest(const CameraView& c, int width, int height)
      : position(c.position), forward(c.forward), right(c.right), up(c.up), farClip(c.farClip) {
    tanY = c.tanHalfFov > 0 ? c.tanHalfFov : std::tan(glm::radians(c.fieldOfView) * 0.5f);
    tanX = tanY * (height > 0 ? float(width) / float(height) : 1.f);
    slackX = std::sqrt(1 + tanX * tanX);
    slackY = std::sqrt(1 + tanY * tanY);
  }
  // Beyond the fog's end every point of the sphere is drawn in the fog's colour, the colour
  // of the sky along the horizon behind it: it is left out as the road beyond it is.
  float fogEnd = 1e30f;
  bool Sees(Vec3 centre, float radius) const {
    if (glm::length(centre - position) - radius > fogEnd) return false;
    Vec3 d = centre - position;
    float z = glm::dot(d, forward);
    if (z < -radius || z > farClip + radius) return false;
    float x = std::fabs(glm::dot(d, right)), y = std::fabs(glm::dot(d, up));
    float zz = std::max(z, 0.f);
    return x <= zz * tanX + radius * slackX && y <= zz * tanY + radius * slackY;
  }
};

struct Builder {
  const engine::Scene& scene;
  DrawList& out;
  const AnimationClock* clock;
  DrawListBuilder::Scratch& kept;
  bool report = false;  // fill `out.shown`

  // `text` in a string that brings its own buffer, when the last list left one.
  std::string Text(std::string_view text) {
    if (kept.spareTexts.empty()) return std::string(text);
    std::string t = std::move(kept.spareTexts.back());
    kept.spareTexts.pop_back();
    t.assign(text);
    return t;
  }
  float screenScale = 1;
  Vec2 inputSize{0, 0};        // the game's pointer screen, in pixels
  bool gameOverShown = false;  // the game-over panel is up: nothing of the race lies over it
  bool playerDown = false;     // the player's rider fell or was knocked out: its marks are gone
  const engine::GameObject* gameOverPanel = nullptr;

  void Screens() {
    if (const game::UIManager* ui = scene.FindObjectOfType<game::UIManager>()) {
      gameOverPanel = ui->gameOverPanel.get();
      gameOverShown = gameOverPanel && gameOverPanel->activeInHierarchy();
    }
    if (auto* p = scene.FindObjectOfType<game::PlayerController>(true))
      playerDown = !p->alive || (clock && clock->fall().held);
  }

  bool UnderGameOverPanel(const engine::GameObject& g) const {
    for (const engine::Transform* t = &g.transform(); t && gameOverPanel; t = t->parent())
      if (&t->gameObject() == gameOverPanel) return true;
    return false;
  }

  void Camera() {
    const engine::Camera* cam = scene.mainCamera();
    if (!cam) return;
    out.hasCamera = true;
    const engine::Transform& t = cam->gameObject().transform();
    if (clock && clock->fall().held) {
      // From where the camera last was above the road to behind and above the spot the rider
      // went down from, turning to it.
      const FallView& f = clock->fall();
      float since = out.time - f.since;
      Vec3 at = glm::mix(f.position, f.framed, SmoothStep(since / kFallTurnSeconds));
      Vec3 to = f.spot + Vec3(0, -1.f, 0) - at;
      // The view direction turns, the horizon stays level (a turn of the whole rotation would
      // roll it on the way).
      Vec3 from = f.rotation * engine::kForward;
      Vec3 dir = glm::length(to) > 0.1f
                     ? glm::mix(from, glm::normalize(to), SmoothStep(since / kFallTurnSeconds))
                     : from;
      engine::Quat r = glm::length(dir) > 0.1f ? engine::LookRotation(dir) : f.rotation;
      out.camera =
          MakeCamera(at, r, f.fieldOfView, cam->nearClip, cam->farClip, out.width, out.height);
      out.cameraHeld = true;
    } else {
      out.camera = MakeCamera(t.position(), t.rotation(), cam->fieldOfView, cam->nearClip,
                              cam->farClip, out.width, out.height);
    }
    out.fogEnd = std::min(cam->farClip * 0.9f, 650.f);
    out.fogStart = out.fogEnd * 0.2f;
  }

  void Road() {
    auto* vm = scene.FindObjectOfType<game::VehicleManager>();
    for (const DrawListBuilder::Scratch::Slot& s : kept.slots) {
      if (!s.road || !s.renderer->isActiveAndEnabled()) continue;
      const engine::Renderer* r = s.renderer;
      auto* collider = r->gameObject().GetComponent<physics::MeshCollider>();
      if (!collider || !collider->mesh()) continue;
      RoadDraw& road = out.road;
      road.mesh = collider->mesh().get();
      if (const engine::MaterialRef& m = r->sharedMaterial()) {
        road.color = m->color;
        if (auto tex = m->GetTexture("_BaseMap")) road.texture = tex->name;
      }
      if (vm) {
        road.laneCount = vm->laneCount;
        road.roadWidth = vm->roadWidth;
        road.edgeWidth = vm->roadEdgeWidth;
      }
      // The road picture names its lane count; the game picks it for its lane layout.
      if (road.texture.rfind("road_", 0) == 0) {
        int n = std::atoi(road.texture.c_str() + 5);
        if (n > 0) road.laneCount = n;
      }
      if (kept.lowestOf.lock() != collider->mesh()) {
        kept.lowest = 1e30f;
        for (const Vec3& v : road.mesh->vertices) kept.lowest = std::min(kept.lowest, v.y);
        kept.lowestOf = collider->mesh();
      }
      road.groundY = kept.lowest - 22;
      engine::GameObject* root = r->gameObject().transform().parent()
                                     ? &r->gameObject().transform().parent()->gameObject()
                                     : nullptr;
      if (root && kept.zonesOf.lock() != collider->mesh()) {
        auto zones = std::make_shared<std::vector<DeathZoneBox>>();
        FindDeathZones(*root, *zones);
        kept.deathZones = std::move(zones);
        kept.zonesOf = collider->mesh();
      }
      if (root) road.deathZones = kept.deathZones;
      if (root)
        if (auto* looks = root->GetComponent<game::LevelLooks>()) ApplyLooks(looks->looks, out);
      if (root)
        if (auto* rs = root->GetComponent<spline::RoadSpline>()) {
          road.spline = rs->get();
          if (const engine::GameObject* finish = kept.FinishOf(*root))
            road.finishPercent = kept.FinishPercent(*rs, finish->transform().position());
        }
      return;
    }
  }

  ViewTest view = {};  // the camera's, once it is known

  // Whether a car body model is the one its car shows at the camera's distance.
  bool ShownLod(const DrawListBuilder::Scratch::Slot& s) const {
    if (!s.car->isActiveAndEnabled()) return true;  // only a car in the race chooses
    float d = glm::length(s.car->transform().position() - out.camera.position);
    std::uint32_t keep = d < kLodDistance ? 0 : s.lods - 1;
    return s.lod == keep;
  }

  // Renderers the game shows in a selection material, with the paint they had before: the
  // picture keeps the paint and draws the selection as rims around the whole car or bot.

  // The selected cars' and bots' models and their paint (few at a time: a short list).
  std::vector<std::pair<const engine::Renderer*, Vec4>>& selectedPaint = kept.selectedPaint;
  std::vector<const engine::GameObject*>& selectedRoots = kept.selectedRoots;
  const Vec4* SelectedPaint(const engine::Renderer* r) const {
    for (const auto& [renderer, paint] : selectedPaint)
      if (renderer == r) return &paint;
    return nullptr;
  }

  void Selection() {
    selectedPaint.clear();
    selectedRoots.clear();
    for (const DrawListBuilder::Scratch::CarSlot& slot : kept.carSlots) {
      const game::Car* car = slot.car;
      if (!car->carSelectMaterial || !car->isActiveAndEnabled()) continue;
      bool selected = false;
      for (std::uint32_t i = 0; i < slot.lodCount; ++i) {
        const engine::Renderer* lod = kept.carLods[slot.firstLod + i];
        if (lod && lod->sharedMaterial() == car->carSelectMaterial) {
          selected = true;
          selectedPaint.push_back({lod, car->carBodyCurrentMaterial
                                            ? car->carBodyCurrentMaterial->color
                                            : lod->sharedMaterial()->color});
        }
      }
      if (selected) selectedRoots.push_back(&car->gameObject());
    }
    scene.FindObjectsOfType<game::AI>(kept.ais);
    for (const game::AI* ai : kept.ais) {
      const engine::Renderer* body = ai->bodyRend.get();
      if (!body || !ai->materialSelect || body->sharedMaterial() != ai->materialSelect) continue;
      selectedPaint.push_back({body, ai->currentMaterial ? ai->currentMaterial->color : Vec4(1)});
      selectedRoots.push_back(&ai->gameObject());
    }
  }

  // The rider a body belongs to, kept in its slot while the body stays under it.
  const game::PlayerBase* OwnerOf(DrawListBuilder::Scratch::Slot& s) const {
    const engine::GameObject& g = s.renderer->gameObject();
    if (!s.owner || !IsUnder(g, s.owner->gameObject())) s.owner = RiderOf(g);
    return s.owner;
  }
  // The first renderer of the object's parent, kept in its slot while the parent stays.
  const engine::Renderer* ParentRenderer(DrawListBuilder::Scratch::Slot& s) const {
    const engine::Transform* parent = s.transform->parent();
    if (parent != s.parentSeen) {
      s.parentSeen = parent;
      s.parentRenderer = parent ? parent->gameObject().GetComponent<engine::Renderer>() : nullptr;
    }
    return s.parentRenderer;
  }

  void Models() {
    for (DrawListBuilder::Scratch::Slot& s : kept.slots) {
      if (s.road) continue;
      // Out of view is told from the pose alone, before the renderer is read.
      const engine::Transform& t = *s.transform;
      Vec3 scale = t.lossyScale();
      float radius = 0.5f * glm::length(s.size * scale) + glm::length(s.offset * scale);
      if (out.hasCamera && !view.Sees(t.position(), radius)) continue;
      if (!s.renderer->isActiveAndEnabled()) continue;
      if (s.car && !ShownLod(s)) continue;
      const engine::Renderer* r = s.renderer;
      const engine::GameObject& g = r->gameObject();
      Mat4 world = t.localToWorld();
      const engine::MaterialRef& m = r->sharedMaterial();
      Vec4 color = m ? m->color : Vec4(1);
      std::string material = m ? m->name : std::string();
      float glow = GlowOf(material);
      if (const Vec4* paint = SelectedPaint(r)) {
        color = *paint;
        glow = 0.3f;
      }
      if (s.rider) {
        const game::PlayerBase* rider = OwnerOf(s);
        bool towed = rider && rider->state == game::PlayerBase::State::Attached;
        Pose pose = PoseOf(g.GetComponent<engine::Animator>(), towed);
        const DrawListBuilder::Scratch::Figure& figure =
            kept.FigureOf(pose, out.time, r->size, r->offset);
        for (const RiderPart& p : figure.parts)
          out.items.push_back({p.model, world * p.local, PartColour(p, color), glow, r, material});
        continue;
      }
      // A bot's claw in its looks' colour, like its line.
      if (s.hook)
        if (const game::PlayerBase* rider = RiderOf(g); rider && !rider->isPlayer())
          color = kept.LooksColour(*rider);
      Mat4 local = glm::translate(Mat4(1), r->offset) * glm::scale(Mat4(1), r->size);
      // Hats and packs of a posed rider move with its head or chest.
      if (const engine::Transform* parent = t.parent())
        if (const engine::Renderer* body = ParentRenderer(s))
          if (body->mesh == "rider" && body->isActiveAndEnabled()) {
            // Worked out once per rider for all its accessories.
            if (kept.deltaBody != body) {
              const game::PlayerBase* rider = RiderOf(parent->gameObject());
              bool towed = rider && rider->state == game::PlayerBase::State::Attached;
              Pose pose = PoseOf(parent->gameObject().GetComponent<engine::Animator>(), towed);
              DrawListBuilder::Scratch::Figure& figure =
                  kept.FigureOf(pose, out.time, body->size, body->offset);
              if (!figure.hasDeltas) {
                figure.deltas = AccessoryDeltasOf(pose, figure.time, body->size, body->offset);
                figure.hasDeltas = true;
              }
              const AccessoryDeltas& d = figure.deltas;
              Mat4 p = parent->localToWorld(), back = glm::inverse(parent->localToWorld());
              kept.headAround = p * d.head * back;
              kept.chestAround = p * d.chest * back;
              kept.headY = d.headY;
              kept.deltaBody = body;
            }
            world = (t.localPosition().y > kept.headY ? kept.headAround : kept.chestAround) * world;
          }
      out.items.push_back({s.model, world * local, color, glow, r, material});
    }
  }

  // Soft dark disks under the cars and riders tie them to the road.
  void Shadows() {
    const Vec4 shade{0, 0, 0.02f, 0.28f};
    auto add = [&](Vec3 at, engine::Quat rotation, Vec2 size) {
      if (out.hasCamera && !view.Sees(at, std::max(size.x, size.y))) return;
      Mat4 m = Trs(at + Vec3(0, 0.04f, 0), rotation, {size.x, 1, size.y});
      out.items.push_back({Model::Disk, m, shade, 0, nullptr, "shadow"});
    };
    for (const DrawListBuilder::Scratch::CarSlot& car : kept.carSlots) {
      if (!car.transform || !car.car->isActiveAndEnabled()) continue;
      const engine::Transform& t = *car.transform;
      Vec3 s = t.lossyScale() * car.size;
      add(t.position(), t.rotation(), {s.x * 1.2f, s.z * 1.1f});
    }
    scene.FindObjectsOfType<game::PlayerBase>(kept.riders);
    for (const game::PlayerBase* rider : kept.riders) {
      if (!rider->alive) continue;
      Vec3 ground = rider->transform().position();
      float shrink = 1;
      if (!rider->isGrounded) {
        // In the air: on the road's surface under the rider (over a gap, where it would be),
        // smaller the higher it flies.
        const spline::Spline* road = rider->spline ? rider->spline->get() : nullptr;
        if (!road) continue;
        spline::Sample sm = road->Project(ground, std::max(0.0, rider->position - 0.02),
                                          std::min(1.0, rider->position + 0.02));
        float height = glm::dot(ground - sm.position, sm.up());
        if (height < 0) continue;  // fallen below the road
        ground -= sm.up() * height;
        shrink = std::clamp(1 - height / 12, 0.45f, 1.f);
      }
      add(ground, rider->transform().rotation(), Vec2(1.3f, 1.9f) * shrink);
      // A glowing ring under the player's rider: yourself, found at a glance in a crowd.
      if (rider->isPlayer()) {
        Vec3 at = ground + Vec3(0, 0.05f, 0);
        Mat4 m = Trs(at, rider->transform().rotation(), {2.2f, 0.02f, 2.2f});
        out.items.push_back(
            {Model::Ring, m, {0.3f, 0.85f, 1, 0.45f}, 0.9f, nullptr, "player_ring"});
      }
    }
  }

  void Tubes() {
    scene.FindObjectsOfType<engine::TubeRenderer>(kept.tubes);
    for (const engine::TubeRenderer* tube : kept.tubes) {
      // A line out of view is not built: a bot's sprung line is not even worked out.
      if (out.hasCamera) {
        const engine::TubeRenderer::Bounds b = tube->bounds();
        if (!view.Sees(b.centre, b.radius + tube->radius)) continue;
      }
      if (!tube->drawn()) continue;
      Vec4 colour = tube->material ? tube->material->color : Vec4(0.9f, 0.9f, 0.85f, 1);
      // Each bot's line in its looks' colour; the player's keeps its own material.
      if (const game::PlayerBase* rider = RiderOf(tube->gameObject()); rider && !rider->isPlayer())
        colour = kept.LooksColour(*rider);
      out.tubes.push_back({tube, colour});
      ShowTube(*tube, colour);
    }
  }

  // Where a hook holds: a glowing ring around the claw, across the line.
  void Claws() {
    scene.FindObjectsOfType<game::PlayerBase>(kept.riders);
    for (const game::PlayerBase* rider : kept.riders) {
      const game::Hook* hook = rider->hook.get();
      if (!hook || !hook->isAttached || hook->animationRunning || !hook->hookEnd || !hook->lineTube)
        continue;
      const engine::TubeRenderer& tube = *hook->lineTube;
      Vec3 end = hook->hookEnd->transform().position();
      if (out.hasCamera && !InView(out.camera, out.width, out.height, end, 1)) continue;
      if (!tube.drawn()) continue;
      const std::vector<Vec3>& points = tube.points();
      if (points.size() < 2) continue;
      Vec3 along = engine::SafeNormalize(points.back() - points[points.size() - 2]);
      if (glm::length(along) < 0.5f) along = engine::kForward;
      Vec3 side = std::fabs(along.y) < 0.9f ? engine::kUp : engine::kRight;
      engine::Quat r = engine::LookRotation(side - along * glm::dot(side, along), along);
      Vec4 colour =
          rider->isPlayer() && tube.material ? tube.material->color : kept.LooksColour(*rider);
      colour.a = 1;
      float size = rider->isPlayer() ? 1.1f : 0.8f;
      out.items.push_back(
          {Model::Ring, Trs(end, r, {size, 0.12f, size}), colour, 0.9f, nullptr, "claw"});
    }
  }

  // Shells around every model drawn for `root`, `rim` world units out.
  void Outline(const engine::GameObject& root, float rim, Vec4 colour) {
    const std::size_t n = out.items.size();
    for (std::size_t i = 0; i < n; ++i) {
      const DrawItem& it = out.items[i];
      if (!it.source || !IsUnder(it.source->gameObject(), root)) continue;
      Vec3 k;
      for (int a = 0; a < 3; ++a) {
        float len = glm::length(Vec3(it.world[a]));
        k[a] = len > 1e-4f ? 1 + 2 * rim / len : 1;
      }
      out.outlines.push_back(
          {it.model, it.world * glm::scale(Mat4(1), k), colour, 1, it.source, "outline"});
    }
  }

  // The selection look: a light rim inside a dark one, breathing so it catches the eye; the
  // car or bot the player tows, outlined in the player's line colour.
  void Outlines() {
    const game::PlayerController* p = scene.FindObjectOfType<game::PlayerController>();
    const game::Hookable* h = p && p->alive && p->state == game::PlayerBase::State::Attached
                                  ? p->activeHookable.get()
                                  : nullptr;
    const engine::GameObject* towed =
        !h ? nullptr
           : (h->car ? &h->car->gameObject() : (h->ai ? &h->ai->gameObject() : &h->gameObject()));
    float breath = 0.5f + 0.5f * std::sin(out.time * 7.f);
    for (const engine::GameObject* root : selectedRoots) {
      if (root == towed) continue;
      Outline(*root, 0.2f + 0.06f * breath, kSelectOuterRim);
      Outline(*root, 0.1f + 0.03f * breath, kSelectInnerRim);
    }
    if (!towed) return;
    Vec4 colour(0.15f, 1, 0.95f, 1);
    if (p->hook && p->hook->lineTube && p->hook->lineTube->material)
      colour = p->hook->lineTube->material->color;
    colour.a = 1;
    Outline(*towed, 0.14f, colour);
  }

  // A tow line's box on screen and its width at the end nearer the camera.
  void ShowTube(const engine::TubeRenderer& tube, Vec4 colour) {
    if (!out.hasCamera || !report) return;
    const CameraView& c = out.camera;
    const std::vector<Vec3>& v = tube.vertices();
    const std::size_t sides = std::size_t(std::max(3, tube.sides));
    const std::size_t rings = v.size() / sides;
    if (rings < 2) return;
    auto depth = [&](Vec3 p) { return glm::dot(p - c.position, c.forward); };
    Vec2 lo(1e30f), hi(-1e30f);
    float nearest = 1e30f, width = 0, distance = 0;
    for (std::size_t r = 0; r < rings; ++r) {
      bool inFront = true;
      for (std::size_t k = 0; k < sides; ++k) inFront &= depth(v[r * sides + k]) > c.nearClip;
      if (!inFront) continue;
      Vec2 rlo(1e30f), rhi(-1e30f);
      float ringWidth = 0;
      for (std::size_t k = 0; k < sides; ++k) {
        Vec2 p = ScreenOf(v[r * sides + k]);
        rlo = glm::min(rlo, p);
        rhi = glm::max(rhi, p);
        for (std::size_t m = 0; m < k; ++m)
          ringWidth = std::max(ringWidth, glm::length(p - ScreenOf(v[r * sides + m])));
      }
      lo = glm::min(lo, rlo);
      hi = glm::max(hi, rhi);
      Vec3 centre(0);
      for (std::size_t k = 0; k < sides; ++k) centre += v[r * sides + k];
      centre /= float(sides);
      float d = depth(centre);
      if (d < nearest) nearest = d, width = ringWidth, distance = glm::length(centre - c.position);
    }
    lo = glm::max(lo, Vec2(0));
    hi = glm::min(hi, Vec2(out.width, out.height));
    if (nearest > 1e29f || hi.x <= lo.x || hi.y <= lo.y) return;
    ShownItem s;
    s.kind = ShownItem::Kind::TowLine;
    s.rect = PictureRect(lo, hi);
    s.rider = RiderName(RiderOf(tube.gameObject()));
    s.widthPx = width;
    s.nearDistance = distance;
    s.color = Vec3(colour);
    out.shown.push_back(std::move(s));
  }

  // Where the player went down: a burst of spray and grit for a moment.
  void FallBurst() {
    if (!clock || clock->fall().fellAt < 0) return;
    const FallView& f = clock->fall();
    float since = out.time - f.fellAt;
    if (since < 0 || since > kBurstSeconds) return;
    float k = since / kBurstSeconds;
    for (std::uint32_t i = 0; i < 40; ++i) {
      float a = Hash(i * 13 + 1) * 6.2832f, up = 0.3f + Hash(i * 13 + 2);
      float speed = 4 + Hash(i * 13 + 3) * 6;
      Vec3 d(std::cos(a), up, std::sin(a));
      Vec3 p = f.spot + Vec3(0, -0.5f, 0) + d * speed * since + Vec3(0, -6.f * since * since, 0);
      Vec4 c = i % 3 == 0 ? Vec4(1, 0.55f, 0.15f, 1) : Vec4(0.85f, 0.95f, 1, 1);
      c.a = 1 - k;
      out.billboards.push_back({p, Vec3(0), 0.5f + 0.6f * k, c});
    }
    // A ring of spray spreading on the spot.
    for (std::uint32_t i = 0; i < 24; ++i) {
      float a = float(i) / 24 * 6.2832f;
      Vec3 p = f.spot + Vec3(std::cos(a), 0, std::sin(a)) * (1 + 7 * SmoothStep(k * 1.4f));
      out.billboards.push_back({p, Vec3(0), 0.9f, {1, 1, 1, 0.8f * (1 - k)}});
    }
  }

  void Particles() {
    FallBurst();
    scene.FindObjectsOfType<engine::ParticleEffect>(kept.effects);
    for (const engine::ParticleEffect* fx : kept.effects) {
      if (!fx->isPlaying()) continue;
      const engine::GameObject& g = fx->gameObject();
      const engine::Transform& t = g.transform();
      const game::PlayerController* player = nullptr;
      if (const engine::Transform* p = t.parent())
        player = p->gameObject().GetComponent<game::PlayerController>();
      auto seed = static_cast<std::uint32_t>(fx->playCount() * 7919);
      if (player && player->fxCameraBoost.get() == fx) {
        SpeedLines(seed);
      } else if (player && player->fxPlayerBoost.get() == fx) {
        BoostTrail(*player, seed);
      } else {
        Sparks(t.position(), seed);
      }
    }
  }

  // Streaks rushing past the camera.
  void SpeedLines(std::uint32_t seed) {
    if (!out.hasCamera) return;
    const CameraView& c = out.camera;
    for (std::uint32_t i = 0; i < 36; ++i) {
      // Each streak takes three neighbouring hash values, for its angle, its distance from the
      // axis and its start in the cycle, so those do not move together.
      float a = Hash(seed + i * 3) * 6.2832f;
      float r = 2.2f + Hash(seed + i * 3 + 1) * 3.f;
      float phase = Fract(out.time * 1.6f + Hash(seed + i * 3 + 2));
      // Runs from 27.5 units ahead down to 1.5 as the phase goes from 0 to 1, then starts again
      // far away. Opacity rises with the phase, so the jump back is not seen.
      float depth = 26.f * (1 - phase) + 1.5f;
      Vec3 p =
          c.position + c.forward * depth + (c.right * std::cos(a) + c.up * std::sin(a) * 1.4f) * r;
      out.billboards.push_back({p, -c.forward * 3.5f, 0.05f, {1, 1, 1, 0.55f * phase}});
    }
  }

  // Glowing puffs streaming off the back of the player's board.
  void BoostTrail(const game::PlayerController& player, std::uint32_t seed) {
    const engine::Transform& t = player.transform();
    Vec3 back = -t.forward(), right = t.right();
    for (std::uint32_t i = 0; i < 28; ++i) {
      // Even spacing over the cycle keeps puffs at all stages at once, which reads as a steady
      // stream.
      float phase = Fract(out.time * 2.5f + float(i) / 28.f);
      float side = (Hash(seed + i) - 0.5f) * 0.9f;
      // A puff drifts from 0.9 to 5.9 units behind the board, and its sideways offset doubles on
      // the way.
      Vec3 p = t.position() + Vec3(0, 0.25f + Hash(seed + i + 99) * 0.5f, 0) +
               back * (0.9f + phase * 5.f) + right * side * (1 + phase);
      Vec4 c = Vec4(0.55f, 0.9f, 1, 1) * (1 - phase) + Vec4(1, 1, 1, 0) * phase;
      // Replaces the alpha that the colour blend produced; the puff fades from 0.85 to nothing.
      c.a = 0.85f * (1 - phase);
      out.billboards.push_back({p, Vec3(0), 0.55f * (1 - phase * 0.6f), c});
    }
  }

  // A burst of sparks (the bump effect).
  void Sparks(Vec3 centre, std::uint32_t seed) {
    // All sparks share one phase, so they fly out together; the burst repeats about every 0.67 s
    // while the effect plays.
    float phase = Fract(out.time * 1.5f);
    for (std::uint32_t i = 0; i < 16; ++i) {
      // The upward part is never negative, so sparks do not fly down into the road.
      Vec3 d = engine::SafeNormalize(
          Vec3(Hash(seed + i) - 0.5f, Hash(seed + i + 31) * 0.8f, Hash(seed + i + 57) - 0.5f));
      Vec3 p = centre + d * (0.4f + phase * 2.5f);
      out.billboards.push_back({p, d * 0.6f, 0.12f, {1, 0.85f, 0.3f, 1 - phase}});
    }
  }

  // A position the game set in its pointer screen's pixels (the projection of a world point
  // there) on the drawn frame, whose size and shape may differ: the same world point projected.
  Vec2 FromInputScreen(Vec3 p) const {
    const engine::Camera* cam = scene.mainCamera();
    // With no camera or no input size there is nothing to project through, and the position is
    // used as it is.
    if (!cam || inputSize.x <= 0 || inputSize.y <= 0) return Vec2(p);
    if (inputSize == Vec2(out.width, out.height)) return Vec2(p);
    float tanHalf = std::tan(glm::radians(cam->fieldOfView) * 0.5f);
    float aspect = inputSize.x / inputSize.y;
    // Undoes the projection: p.z is the depth in front of the camera. On a 1000x500 input screen
    // with a 90 degree field of view, x = 750 is 0.5 across; at depth 10 that is 0.5 * 10 * 2 = 10
    // units to the right.
    Vec2 ndc(p.x / inputSize.x * 2 - 1, p.y / inputSize.y * 2 - 1);
    Vec3 local(ndc.x * p.z * tanHalf * aspect, ndc.y * p.z * tanHalf, p.z);
    const engine::Transform& t = cam->gameObject().transform();
    Vec3 world = t.position() + t.rotation() * local;
    Vec3 s = cam->WorldToScreen(world, out.width, out.height);
    return {s.x, s.y};
  }

  // A box in the draw list's pixels (origin bottom-left) as a report's rect (origin top-left).
  Vec4 PictureRect(Vec2 min, Vec2 max) const {
    return {min.x, float(out.height) - max.y, max.x - min.x, max.y - min.y};
  }
  Vec4 PictureRect(const UiCommand& c) const {
    return PictureRect(c.centre - c.size * 0.5f, c.centre + c.size * 0.5f);
  }
  void ShowText(ShownItem::Kind kind, const UiCommand& text, Vec4 rect, std::string rider = {}) {
    if (!report) return;
    ShownItem s;
    s.kind = kind;
    s.rider = std::move(rider);
    s.text = text.text;
    Vec4 g = GlyphBox(text);
    s.textRect = PictureRect({g.x, g.y}, {g.x + g.z, g.y + g.w});
    s.rect = rect.z > 0 ? rect : s.textRect;
    s.color = Vec3(text.color);
    s.fontPx = text.pixelSize;
    out.shown.push_back(std::move(s));
  }

  // The point must be in front of the camera, since clip.w is its depth and is divided by.
  // NameTags checks the near clip before calling.
  Vec2 ScreenOf(Vec3 world) const {
    const CameraView& c = out.camera;
    Vec4 clip = c.projection * c.view * Vec4(world, 1);
    Vec2 ndc = Vec2(clip) / clip.w;
    return {(ndc.x + 1) * 0.5f * out.width, (ndc.y + 1) * 0.5f * out.height};
  }

  // A name tag's plate width: the place badge, the flag and the name with gaps and margins.
  static float TagWidth(const NameTag& n) {
    float gap = n.pixelSize * 0.3f;
    float w = TextWidth(n.name, n.pixelSize);
    if (n.flag >= 0) w += 1.5f * n.pixelSize + gap;
    if (n.place > 0)
      w += std::max(TextWidth(std::to_string(n.place), n.pixelSize), n.pixelSize * 0.7f) + gap;
    return w + n.pixelSize * 0.7f;
  }

  // The bots' name tags: gathered where they stand in view, thinned so none overlaps another
  // or the place text, then drawn far to near.
  void NameTags() {
    if (!out.hasCamera || gameOverShown) return;
    GatherNameTags();
    ThinNameTags();
    for (const NameTag& n : out.nameTags) DrawNameTag(n);
  }

  // Each tag in view and near enough, at its screen point and a readable size.
  void GatherNameTags() {
    const CameraView& c = out.camera;
    float tanY = std::tan(glm::radians(c.fieldOfView) * 0.5f);
    scene.FindObjectsOfType<game::BotNameDisplay>(kept.tags);
    for (const game::BotNameDisplay* tag : kept.tags) {
      Vec3 p = tag->transform().position();
      float depth = glm::dot(p - c.position, c.forward);
      if (depth < c.nearClip || depth > kTagDistance) continue;
      if (!InView(c, out.width, out.height, p, 0.5f)) continue;
      float pixelsPerUnit = out.height / (2 * depth * tanY);
      const engine::UIText* name = tag->playerName.get();
      const engine::UIImage* flag = tag->flag.get();
      float font = (name ? name->fontSize : 28.f) * kTagWorldPerPixel * pixelsPerUnit;
      // Never smaller than a phone can read: glyphs at least 12 pixels tall, and 12 CSS px on a
      // phone 320 CSS px wide (41 reference pixels), however far.
      float minPx = std::max(14.f, 41.f * screenScale), maxPx = 46.f * screenScale;
      font = std::clamp(font, minPx, std::max(minPx, maxPx));
      NameTag n{tag,  ScreenOf(p),
                font, Text(name && name->isActiveAndEnabled() ? std::string_view(name->text) : ""),
                -1,   0};
      if (const game::PlayerBase* rider = RiderOf(tag->gameObject())) n.place = rider->place;
      if (flag && flag->isActiveAndEnabled() && flag->sprite)
        n.flag = FlagIndex(flag->sprite->name);
      out.nameTags.push_back(n);
    }
  }

  // Keeps the tags that overlap nothing nearer, far to near.
  void ThinNameTags() {
    // Near tags first: a far tag mostly hidden behind a nearer one is left out, so a crowd
    // stays readable; then far to near so that near ones lie on top.
    std::sort(out.nameTags.begin(), out.nameTags.end(),
              [&](const NameTag& a, const NameTag& b) { return a.pixelSize > b.pixelSize; });
    std::vector<NameTag>& keptTags = kept.keptTags;
    std::vector<Vec4>& boxes = kept.tagBoxes;  // min x, min y, max x, max y
    keptTags.clear();
    boxes.clear();
    // The place text's box: no tag lies over it.
    Vec4 placeBox(0);
    if (const game::Leaderboard* board = scene.FindObjectOfType<game::Leaderboard>())
      if (const engine::UIText* t = board->text.get(); t && t->isActiveAndEnabled()) {
        engine::ScreenRect r = engine::ScreenRectOf(*t, out.width, out.height);
        placeBox = Vec4(r.centre - r.size * 0.5f, r.centre + r.size * 0.5f);
      }
    auto overlaps = [](Vec4 a, Vec4 b) {
      return std::min(a.z, b.z) > std::max(a.x, b.x) && std::min(a.w, b.w) > std::max(a.y, b.y);
    };
    for (NameTag n : out.nameTags) {
      // The plate as drawn below, kept on the screen; a tag meeting a nearer one or the place
      // text is left out, so tags never overlap.
      Vec2 half(TagWidth(n) * 0.5f, n.pixelSize * 0.725f);
      n.screen.x = std::clamp(n.screen.x, half.x, std::max(half.x, out.width - half.x));
      Vec4 box(n.screen - half, n.screen + half);
      bool covered = overlaps(box, placeBox);
      for (const Vec4& b : boxes) covered = covered || overlaps(box, b);
      if (covered) continue;
      boxes.push_back(box);
      keptTags.push_back(n);
    }
    out.nameTags.assign(keptTags.rbegin(), keptTags.rend());
  }

  // One tag's plate, place badge, flag and name, fading out toward the far limit.
  void DrawNameTag(const NameTag& n) {
    const CameraView& c = out.camera;
    float alpha = 1;
    float depth = glm::dot(n.source->transform().position() - c.position, c.forward);
    if (depth > kTagDistance * 0.7f) alpha = (kTagDistance - depth) / (kTagDistance * 0.3f);
    float textWidth = TextWidth(n.name, n.pixelSize);
    Vec2 flagSize = Vec2(1.5f, 1.f) * n.pixelSize;
    float gap = n.pixelSize * 0.3f;
    // The bot's place leads the tag, so who is ahead reads at a glance.
    std::string place = n.place > 0 ? std::to_string(n.place) : "";
    float placeWidth =
        place.empty() ? 0 : std::max(TextWidth(place, n.pixelSize), n.pixelSize * 0.7f);
    float total =
        textWidth + (n.flag >= 0 ? flagSize.x + gap : 0) + (place.empty() ? 0 : placeWidth + gap);
    float left = n.screen.x - total * 0.5f;
    // A dark plate behind the tag keeps it readable over sky and road alike.
    UiCommand plate;
    plate.centre = n.screen;
    plate.size = {total + n.pixelSize * 0.7f, n.pixelSize * 1.45f};
    plate.color = {0.05f, 0.07f, 0.12f, 0.75f * alpha};
    plate.sprite = Sprite::Rounded;
    out.ui.push_back(plate);
    if (!place.empty()) {
      UiCommand badge;
      badge.centre = {left + placeWidth * 0.5f, n.screen.y};
      badge.size = {placeWidth + n.pixelSize * 0.25f, n.pixelSize * 1.1f};
      badge.color = n.place == 1 ? Vec4(1, 0.78f, 0.1f, alpha) : Vec4(0.95f, 0.95f, 0.95f, alpha);
      badge.sprite = Sprite::Rounded;
      out.ui.push_back(badge);
      UiCommand t;
      t.kind = UiCommand::Kind::Text;
      t.text = place;
      t.centre = badge.centre;
      t.size = {placeWidth, n.pixelSize};
      t.pixelSize = n.pixelSize * 0.85f;
      t.color = {0.08f, 0.08f, 0.1f, alpha};
      out.ui.push_back(t);
      left += placeWidth + gap;
    }
    if (n.flag >= 0) {
      UiCommand f;
      f.centre = {left + flagSize.x * 0.5f, n.screen.y};
      f.size = flagSize;
      f.color = {1, 1, 1, alpha};
      f.sprite = Sprite::Flag;
      f.flag = n.flag;
      out.ui.push_back(f);
    }
    if (!n.name.empty()) {
      UiCommand t;
      t.kind = UiCommand::Kind::Text;
      t.text = Text(n.name);
      t.centre = {n.screen.x + total * 0.5f - textWidth * 0.5f, n.screen.y};
      t.size = {textWidth, n.pixelSize * 1.2f};
      t.pixelSize = n.pixelSize;
      t.color = {1, 1, 1, alpha};
      out.ui.push_back(t);
      if (report) ShowText(ShownItem::Kind::NameTag, t, PictureRect(plate), n.name);
    }
  }

  void Show(ShownItem::Kind kind, Vec4 rect, std::string rider = {}) {
    if (!report) return;
    ShownItem s;
    s.kind = kind;
    s.rect = rect;
    s.rider = std::move(rider);
    out.shown.push_back(std::move(s));
  }

  static ShownItem::Kind KindOfText(const engine::UIText& text) {
    const engine::GameObject& g = text.gameObject();
    if (g.GetComponent<engine::Animator>()) return ShownItem::Kind::Popup;
    const std::string& name = g.name();
    if (g.GetComponent<game::FirstRaceHint>() ||
        (name.size() >= 4 && name.compare(name.size() - 4, 4, "Hint") == 0))
      return ShownItem::Kind::Hint;
    return ShownItem::Kind::Text;
  }

  // How long the popup shows: its animation's grow, hold and fade, the pop-in at least.
  static float PopSeconds(const engine::Animator& a) {
    if (auto* pop = dynamic_cast<const engine::UIPopAnimation*>(&a))
      return std::max(0.22f, pop->growTime) + pop->holdTime + PopFade(a);
    return kPopupSeconds;
  }
  static float PopFade(const engine::Animator& a) {
    if (auto* pop = dynamic_cast<const engine::UIPopAnimation*>(&a))
      return std::max(0.05f, pop->fadeTime);
    return 0.35f;
  }

  void ScreenUi() {
    // Every UI element in creation order (the hierarchy's order), the popup's text included
    // while its animation plays although the game keeps its object hidden.
    std::vector<const engine::UIElement*>& elements = kept.elements;
    elements.clear();
    scene.FindObjectsOfType<engine::UIElement>(kept.uiElements, true);
    for (const engine::UIElement* e : kept.uiElements) {
      const engine::GameObject& g = e->gameObject();
      if (!UnderUiCanvas(g) || !e->enabled()) continue;
      if (g.activeInHierarchy()) {
        elements.push_back(e);
        continue;
      }
      const engine::Transform* parent = g.transform().parent();
      auto* anim = g.GetComponent<engine::Animator>();
      if (clock && anim && !g.activeSelf() && parent && parent->gameObject().activeInHierarchy()) {
        float since = clock->SincePlay(*anim, out.time);
        if (since >= 0 && since < PopSeconds(*anim)) elements.push_back(e);
      }
    }
    for (const engine::UIElement* e : elements) {
      engine::ScreenRect rect = engine::ScreenRectOf(*e, out.width, out.height);
      Vec2 centre = rect.centre;
      if (e->hasScreenPosition) {
        if (e->screenPosition.z <= 0) continue;  // behind the camera
        centre = FromInputScreen(e->screenPosition);
      }
      // The game-over panel rises into place from below, so the race's last moment stays in
      // sight while it comes.
      if (gameOverShown && clock && UnderGameOverPanel(e->gameObject())) {
        float since = std::max(clock->SinceGameOver(out.time), 0.f);
        float k = 1 - std::clamp(since / kArrivalSeconds, 0.f, 1.f);
        centre.y -= out.height * 0.78f * k * k * k;
      }
      Vec4 color = e->color;
      float grow = 1;
      if (auto* anim = e->gameObject().GetComponent<engine::Animator>(); anim && clock) {
        float since = clock->SincePlay(*anim, out.time);
        const float total = PopSeconds(*anim), fade = PopFade(*anim);
        if (since >= 0 && since < total) {
          // Pops in past full size, settles, holds, then fades.
          float in = std::min(since / 0.22f, 1.f);
          grow = since < 0.22f ? 0.3f + 0.9f * in
                               : 1.2f - 0.2f * std::min((since - 0.22f) / 0.15f, 1.f);
          if (since > total - fade) color.a *= (total - since) / fade;
        }
      }
      if (color.a <= 0.001f) continue;
      UiCommand c;
      c.centre = centre;
      c.size = rect.size * grow;
      c.color = color;
      c.source = e;
      if (auto* text = dynamic_cast<const engine::UIText*>(e)) {
        if (text->text.empty()) continue;
        c.kind = UiCommand::Kind::Text;
        c.text = Text(text->text);
        c.pixelSize = text->fontSize * screenScale * grow;
        c.outline = std::max(1.5f, c.pixelSize * 0.08f);
        ShownItem::Kind kind = KindOfText(*text);
        if (kind == ShownItem::Kind::Popup || kind == ShownItem::Kind::Hint) {
          // On a dark plate of their own, readable over a bright sky or a white car alike.
          Vec4 g = GlyphBox(c);
          UiCommand plate;
          plate.centre = Vec2(g.x + g.z * 0.5f, g.y + g.w * 0.5f);
          plate.size = Vec2(g.z + c.pixelSize * 0.8f, g.w + c.pixelSize * 0.5f);
          plate.color = {0.03f, 0.05f, 0.1f, 0.8f * color.a};
          plate.sprite = Sprite::Rounded;
          out.ui.push_back(plate);
        }
        out.ui.push_back(c);
        ShowText(kind, c, {});
        continue;
      } else if (auto* image = dynamic_cast<const engine::UIImage*>(e)) {
        c.fill = std::clamp(image->fillAmount, 0.f, 1.f);
        if (image->sprite) {
          c.flag = FlagIndex(image->sprite->name);
          c.sprite = c.flag >= 0
                         ? Sprite::Flag
                         : (image->sprite->name == "marker" ? Sprite::Marker : Sprite::Rounded);
        } else {
          c.sprite = Sprite::Rounded;
        }
        if (c.sprite == Sprite::Marker) {
          if (gameOverShown || playerDown) continue;
          Show(ShownItem::Kind::Marker, PictureRect(c));
        }
      } else {
        c.sprite = Sprite::Rounded;  // a button
        Show(ShownItem::Kind::Button, PictureRect(c));
      }
      out.ui.push_back(c);
    }
  }

  // Nothing of the race lies over the result card: on a phone held sideways it reaches up to
  // the bar, which it hides, so the bar's marks go with it.
  bool MarksReachTheResultCard(const engine::ScreenRect& bar) const {
    const engine::UIImage* card =
        gameOverPanel ? gameOverPanel->GetComponentInChildren<engine::UIImage>() : nullptr;
    if (!card) return false;
    engine::ScreenRect c = engine::ScreenRectOf(*card, out.width, out.height);
    const float markHeight = bar.size.y * 1.7f;  // the finish post, the tallest mark
    return std::fabs(c.centre.x - bar.centre.x) * 2 < c.size.x + bar.size.x &&
           std::fabs(c.centre.y - bar.centre.y) * 2 < c.size.y + markHeight;
  }

  // Marks on the progress bar: the finish, the leader, the two rivals nearest the player (in
  // their looks' colour) and the player's own, taller and in its line's colour.
  void ProgressMarks() {
    const game::UIManager* ui = scene.FindObjectOfType<game::UIManager>();
    const game::Progress* bar = ui ? ui->progressBar.get() : nullptr;
    const engine::UIImage* image = bar ? bar->progress.get() : nullptr;
    if (!image || !image->isActiveAndEnabled()) return;
    const game::PlayerController* player = scene.FindObjectOfType<game::PlayerController>(true);
    if (!player) return;
    engine::ScreenRect r = engine::ScreenRectOf(*image, out.width, out.height);
    float left = r.centre.x - r.size.x * 0.5f, h = r.size.y;
    if (gameOverShown && MarksReachTheResultCard(r)) return;
    auto xOf = [&](double position) {
      return left + float(std::clamp(position, 0.0, 1.0)) * r.size.x;
    };
    auto mark = [&](float x, Vec2 size, Vec4 colour, Vec4 rim, const std::string& rider) {
      UiCommand back;
      back.centre = {x, r.centre.y};
      back.size = size + Vec2(std::max(2.f, h * 0.18f));
      back.color = rim;
      back.sprite = Sprite::Rounded;
      out.ui.push_back(back);
      UiCommand front = back;
      front.size = size;
      front.color = colour;
      out.ui.push_back(front);
      Show(ShownItem::Kind::ProgressMark, PictureRect(back), rider);
    };
    // The finish: a white post across the bar.
    mark(xOf(out.road.finishPercent), {std::max(3.f, h * 0.2f), h * 1.7f}, {1, 1, 1, 1},
         {0.05f, 0.05f, 0.08f, 1}, "");
    const game::PlayerBase* leader = nullptr;
    scene.FindObjectsOfType<game::PlayerBase>(kept.riders);
    for (const game::PlayerBase* rider : kept.riders)
      if (!rider->isPlayer() && (!leader || rider->position > leader->position)) leader = rider;
    if (leader && leader->position <= player->position) leader = nullptr;  // the player leads
    // The two nearest rivals but the leader, without a list.
    const game::PlayerBase* near[2] = {nullptr, nullptr};
    auto gap = [&](const game::PlayerBase* b) { return std::fabs(b->position - player->position); };
    for (const game::PlayerBase* rider : kept.riders) {
      if (rider->isPlayer() || rider == leader) continue;
      if (!near[0] || gap(rider) < gap(near[0])) {
        near[1] = near[0];
        near[0] = rider;
      } else if (!near[1] || gap(rider) < gap(near[1])) {
        near[1] = rider;
      }
    }
    const Vec4 dark{0.05f, 0.05f, 0.08f, 1};
    for (const game::PlayerBase* b : {near[1], near[0], leader}) {
      if (!b) continue;
      Vec4 c = kept.LooksColour(*b);
      c.a = 1;
      float size = b == leader ? h * 1.25f : h * 0.95f;
      mark(xOf(b->position), Vec2(size), c, b == leader ? Vec4(1, 0.8f, 0.1f, 1) : dark,
           RiderName(b));
    }
    Vec4 mine(0.15f, 1, 0.95f, 1);
    if (player->hook && player->hook->lineTube && player->hook->lineTube->material)
      mine = player->hook->lineTube->material->color;
    mine.a = 1;
    mark(xOf(player->position), {h * 0.9f, h * 1.9f}, mine, {1, 1, 1, 1}, "player");
  }

  void Overlay(const render::Overlay& overlay) {
    const game::PauseLayout l = game::LayOutPause(out.width, out.height);
    auto plate = [&](const engine::ScreenRect& r, Vec4 colour) {
      UiCommand c;
      c.centre = r.centre;
      c.size = r.size;
      c.color = colour;
      c.sprite = Sprite::Rounded;
      out.ui.push_back(c);
    };
    auto text = [&](const std::string& s, Vec2 centre, float width, float px, Vec4 colour) {
      UiCommand t;
      t.kind = UiCommand::Kind::Text;
      t.text = Text(s);
      t.centre = centre;
      t.size = {width, px * 1.3f};
      t.pixelSize = px;
      t.outline = px * 0.08f;
      t.color = colour;
      out.ui.push_back(t);
    };
    auto button = [&](const engine::ScreenRect& r, const std::string& label, Vec4 colour,
                      Vec4 ink = {1, 1, 1, 1}) {
      const float rim = std::max(2.f, 8 * screenScale);
      plate({r.centre, r.size + Vec2(2 * rim)}, {1, 1, 1, 0.9f});
      plate(r, colour);
      UiCommand shown;
      shown.centre = r.centre;
      shown.size = r.size;
      Show(ShownItem::Kind::Button, PictureRect(shown));
      text(label, r.centre, r.size.x * 0.9f, r.size.y * 0.42f, ink);
    };
    if (overlay.pauseButton && !overlay.paused) {
      // Two bars on a dark rounded square.
      plate({l.button.centre, l.button.size + Vec2(std::max(2.f, 6 * screenScale))},
            {1, 1, 1, 0.85f});
      plate(l.button, {0.08f, 0.09f, 0.14f, 0.85f});
      const Vec2 bar{l.button.size.x * 0.14f, l.button.size.y * 0.5f};
      for (float side : {-1.f, 1.f})
        plate({l.button.centre + Vec2(side * l.button.size.x * 0.15f, 0), bar}, {1, 1, 1, 1});
      UiCommand shown;
      shown.centre = l.button.centre;
      shown.size = l.button.size;
      Show(ShownItem::Kind::Button, PictureRect(shown));
    }
    if (overlay.paused) {
      UiCommand dim;
      dim.centre = {out.width * 0.5f, out.height * 0.5f};
      dim.size = {float(out.width), float(out.height)};
      dim.color = {0, 0, 0, 0.55f};
      out.ui.push_back(dim);
      plate(l.card, {0.07f, 0.08f, 0.13f, 0.9f});  // no drop shadow: the card is large
      text("PAUSED", l.title.centre, l.title.size.x * 0.9f, 110 * screenScale, {1, 1, 1, 1});
      const Vec4 on{0.1f, 0.55f, 0.3f, 1}, off{0.45f, 0.14f, 0.14f, 1};
      button(l.resume, "RESUME", {0.1f, 0.4f, 0.75f, 1});
      button(l.sound, overlay.soundOn ? "SOUND ON" : "SOUND OFF", overlay.soundOn ? on : off);
      button(l.haptics, overlay.hapticsOn ? "HAPTICS ON" : "HAPTICS OFF",
             overlay.hapticsOn ? on : off);
      // Orange, unlike the toggles: it gives the race up. Greyed where there is none to restart.
      if (overlay.restartOn)
        button(l.restart, "RESTART", {0.78f, 0.38f, 0.06f, 1});
      else
        button(l.restart, "RESTART", {0.26f, 0.27f, 0.31f, 1}, {0.62f, 0.63f, 0.66f, 1});
    }
    if (!overlay.info.empty()) {
      UiCommand t;
      t.kind = UiCommand::Kind::Text;
      t.text = Text(overlay.info);
      float px = std::max(12.f, 30 * screenScale);
      float w = TextWidth(overlay.info, px);
      t.centre = {px * 0.5f + w * 0.5f, out.height - px};
      t.size = {w, px * 1.2f};
      t.pixelSize = px;
      t.outline = 1.5f;
      t.color = {1, 1, 0.6f, 1};
      out.ui.push_back(t);
    }
  }
};

}  // namespace

const char* KindName(ShownItem::Kind kind) {
  static const char* const kNames[] = {"text",    "popup",  "hint",         "button",
                                       "nameTag", "marker", "progressMark", "towLine"};
  return kNames[static_cast<int>(kind)];
}

float FittedPixelSize(const UiCommand& c) {
  float px = c.pixelSize;
  float w = TextWidth(c.text, px);
  if (c.size.x > 0 && w > c.size.x) px *= c.size.x / w;
  return px;
}

Vec4 GlyphBox(const UiCommand& c) {
  Vec2 lo, hi;
  if (!GlyphBounds(c.text, FittedPixelSize(c), c.centre, lo, hi)) return {c.centre, 0, 0};
  return {lo, hi - lo};
}

bool InView(const CameraView& c, int width, int height, Vec3 centre, float radius) {
  Vec3 d = centre - c.position;
  float z = glm::dot(d, c.forward);
  if (z < -radius || z > c.farClip + radius) return false;
  float tanY = c.tanHalfFov > 0 ? c.tanHalfFov : std::tan(glm::radians(c.fieldOfView) * 0.5f);
  float tanX = tanY * (height > 0 ? float(width) / float(height) : 1.f);
  float x = std::fabs(glm::dot(d, c.right)), y = std::fabs(glm::dot(d, c.up));
  float zz = std::max(z, 0.f);
  // Slack for the sphere: the cone widens by radius / cos.
  return x <= zz * tanX + radius * std::sqrt(1 + tanX * tanX) &&
         y <= zz * tanY + radius * std::sqrt(1 + tanY * tanY);
}

// An exact match on the name; -1 tells callers that the sprite is not a flag.
int FlagIndex(const std::string& sprite) {
  for (int i = 0; i < int(std::size(kFlags)); ++i)
    if (sprite == kFlags[i]) return i;
  return -1;
}

bool AboveRoad(const spline::Spline& road, double around, Vec3 point) {
  spline::Sample s = road.Project(point, std::max(0.0, around - 0.1), std::min(1.0, around + 0.05));
  return glm::dot(point - s.position, s.up()) > 0.5f;
}

namespace {

// How far below the road a rider in the air has gone when it is falling: over a gap or off the
// side it drops at once, while a rider that lands again never sinks more than a few centimetres
// under the road's plane.
constexpr float kFallDrop = 0.3f;

// The rider is in the air below the road: it will not land. The fall's view holds from here, while
// the game's camera is still up where it rode.
bool Dropped(const spline::Spline& road, const game::PlayerController& p) {
  if (!p.alive || p.isGrounded) return false;
  Vec3 at = p.transform().position();
  spline::Sample s =
      road.Project(at, std::max(0.0, p.position - 0.1), std::min(1.0, p.position + 0.05));
  return glm::dot(at - s.position, s.up()) < -kFallDrop;
}

}  // namespace

void AnimationClock::Observe(const engine::Scene& scene) {
  float now = static_cast<float>(scene.runtime().time().time);
  const game::UIManager* ui = scene.FindObjectOfType<game::UIManager>();
  bool over = ui && ui->gameOverPanel && ui->gameOverPanel->activeInHierarchy();
  if (!over)
    gameOverAt_ = -1;
  else if (gameOverAt_ < 0)
    gameOverAt_ = now;
  const game::PlayerController* p = scene.FindObjectOfType<game::PlayerController>(true);
  const engine::Camera* cam = scene.mainCamera();
  if (p != player_) fall_ = {};
  player_ = p;
  if (p && cam) {
    const engine::Transform& t = cam->gameObject().transform();
    const spline::Spline* road = p->spline ? p->spline->get() : nullptr;
    bool above = !road || AboveRoad(*road, p->position, t.position());
    if (p->alive && p->isGrounded) fall_.spot = p->transform().position();
    if (!p->alive && fall_.fellAt < 0) fall_.fellAt = now;
    if (above && p->alive && !(road && Dropped(*road, *p))) {
      fall_.held = false;
      fall_.position = t.position();
      fall_.rotation = t.rotation();
      fall_.fieldOfView = cam->fieldOfView;
    } else if (!fall_.held) {
      fall_.held = true;
      fall_.since = now;
      fall_.framed = fall_.position;
      if (road) {
        spline::Sample s = road->Project(fall_.spot, std::max(0.0, p->position - 0.1),
                                         std::min(1.0, p->position + 0.05));
        Vec3 across = fall_.spot - s.position;
        fall_.framed = s.position + across * 0.5f - s.forward() * 16.f + s.up() * 6.f;
      }
    }
  }
  scene.FindObjectsOfType<engine::Animator>(animators_, true);
  for (const engine::Animator* a : animators_) {
    int count = a->TriggerCount("Play");
    Seen& s = seen_[a];
    if (count < s.count) s = {};  // a new animator where an old one was
    if (count > s.count) s.firedAt = now;
    s.count = count;
  }
}

float AnimationClock::SincePlay(const engine::Animator& a, float now) const {
  auto it = seen_.find(&a);
  // A count that differs from the one last observed means the record is out of date, or belongs to
  // another animator at the same address, so the time is not used. Callers take a negative result
  // as not playing.
  if (it == seen_.end() || it->second.firedAt < 0 || it->second.count != a.TriggerCount("Play"))
    return -1;
  return now - it->second.firedAt;
}

DrawListBuilder::DrawListBuilder() : scratch_(std::make_unique<Scratch>()) {
  // Room for what a big race shows, so that its first frames do not grow the lists.
  list_.items.reserve(2048);
  list_.billboards.reserve(256);
  list_.ui.reserve(256);
  list_.nameTags.reserve(128);
  list_.tubes.reserve(128);
}
DrawListBuilder::~DrawListBuilder() = default;

namespace {

// An empty list that keeps the buffers of `list`'s lists, and of its texts in `spare`.
void Reset(DrawList& list, std::vector<std::string>& spare) {
  for (UiCommand& c : list.ui)
    if (c.text.capacity() > std::string().capacity()) spare.push_back(std::move(c.text));
  for (NameTag& n : list.nameTags)
    if (n.name.capacity() > std::string().capacity()) spare.push_back(std::move(n.name));
  DrawList fresh;
  auto keep = [](auto& from, auto& to) {
    from.clear();
    to.swap(from);
  };
  keep(list.items, fresh.items);
  keep(list.tubes, fresh.tubes);
  keep(list.billboards, fresh.billboards);
  keep(list.nameTags, fresh.nameTags);
  keep(list.ui, fresh.ui);
  keep(list.shown, fresh.shown);
  keep(list.outlines, fresh.outlines);
  list = std::move(fresh);
}

}  // namespace

const DrawList& DrawListBuilder::Build(const engine::Scene& scene, int width, int height,
                                       const Overlay& overlay, const AnimationClock* clock) {
  DrawList& out = list_;
  Reset(out, scratch_->spareTexts);
  out.width = width;
  out.height = height;
  out.time = static_cast<float>(scene.runtime().time().time);
  out.textHidden = overlay.hideText;
  Scratch& s = *scratch_;
  s.deltaBody = nullptr;
  Builder b{scene, out, clock, s, overlay.report};
  b.screenScale = engine::UiScale(width, height);
  const engine::Input& input = scene.runtime().input();
  b.inputSize = {float(input.screenWidth()), float(input.screenHeight())};
  scene.FindObjectsOfType<engine::Renderer>(s.renderers, true);
  scene.FindObjectsOfType<game::Car>(s.cars, true);
  b.Screens();
  b.Camera();
  if (out.hasCamera) {
    b.view = ViewTest(out.camera, width, height);
    b.view.fogEnd = out.fogEnd;
  }
  s.KeepSlots(scene);
  b.Road();
  b.Selection();
  b.Models();
  b.Shadows();
  b.Outlines();
  SeeThroughCarsFillingTheScreen(out);
  b.Tubes();
  b.Claws();
  b.Particles();
  b.NameTags();
  b.ScreenUi();
  b.ProgressMarks();
  b.Overlay(overlay);
  return out;
}

DrawList BuildDrawList(const engine::Scene& scene, int width, int height, const Overlay& overlay,
                       const AnimationClock* clock) {
  DrawListBuilder builder;
  return builder.Build(scene, width, height, overlay, clock);
}

}  // namespace render
