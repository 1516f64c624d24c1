#pragma once
// What a frame shows, built on the CPU from the scene without any GL: the camera, the road, the
// models with their poses and materials, tow lines, particle billboards, the name tags and the
// screen UI in drawing order. The GL back end draws it; tests read it.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/hazard.h"
#include "render/models.h"
#include "render/renderer.h"

namespace engine {
class Animator;
class Renderer;
class Scene;
class TubeRenderer;
class UIElement;
}  // namespace engine
namespace spline {
class Spline;
}
namespace physics {
struct TriangleMesh;
}
namespace game {
class BotNameDisplay;
}

namespace render {

struct CameraView {
  Mat4 view{1}, projection{1};
  Vec3 position{0}, forward{0, 0, 1}, right{1, 0, 0}, up{0, 1, 0};
  float fieldOfView = 60, nearClip = 0.3f, farClip = 1000;
  float tanHalfFov = 0;  // tan(fieldOfView / 2) when known (0: InView works it out)
};

struct DrawItem {
  Model model = Model::Box;
  Mat4 world{1};
  Vec4 color{1, 1, 1, 1};
  float glow = 0;  // 0 lit, up to 1 drawn at full brightness (selection looks)
  const engine::Renderer* source = nullptr;  // the scene renderer it stands for
  std::string material;                      // the material's name
};

struct TubeDraw {
  const engine::TubeRenderer* source = nullptr;
  Vec4 color{1, 1, 1, 1};
};

struct Billboard {
  Vec3 position{0};
  Vec3 stretch{0};  // a streak from position to position + stretch; zero for a round puff
  float size = 1;   // world units
  Vec4 color{1, 1, 1, 1};
};

// The road surface and what lines it, drawn from the level's road mesh.
struct RoadDraw {
  const physics::TriangleMesh* mesh = nullptr;  // null: no road
  const spline::Spline* spline = nullptr;
  Vec4 color{1, 1, 1, 1};
  std::string texture;  // the road picture's name ("road_3")
  int laneCount = 3;
  float roadWidth = 20, edgeWidth = 0.4f;
  float finishPercent = 1;
  float groundY = -30;                                          // the plane far below the road
  std::shared_ptr<const std::vector<DeathZoneBox>> deathZones;  // the level's, found once
};

enum class Sprite : std::uint8_t {
  None,     // flat colour
  Rounded,  // a button
  Marker,   // the target marker
  Dot,      // a soft round puff
  Flag,     // a flag picture, see UiCommand::flag
};

struct UiCommand {
  enum class Kind : std::uint8_t { Quad, Text } kind = Kind::Quad;
  Vec2 centre{0};  // pixels, origin bottom-left
  Vec2 size{0};    // pixels; a text's box
  Vec4 color{1, 1, 1, 1};
  Sprite sprite = Sprite::None;
  int flag = -1;        // index into the flag pictures (FlagIndex)
  float fill = 1;       // a quad's fill from the left, 0..1
  std::string text;     // a text's characters
  float pixelSize = 0;  // a text's font size in pixels
  float outline = 0;    // a text's dark outline width in pixels
  const engine::UIElement* source = nullptr;
};

struct NameTag {
  const game::BotNameDisplay* source = nullptr;
  Vec2 screen{0};
  float pixelSize = 0;
  std::string name;
  int flag = -1;
  int place = 0;  // the bot's place in the standings, 0 before the first refresh
};

// One thing the picture shows where a player reads it, as `towline shot --report` lists it.
struct ShownItem {
  enum class Kind : std::uint8_t {
    Text,
    Popup,
    Hint,
    Button,
    NameTag,
    Marker,
    ProgressMark,
    TowLine
  } kind = Kind::Text;
  Vec4 rect{0};            // x, y, width, height in picture pixels, origin top-left
  std::string rider;       // name tags, progress marks, tow lines: the rider's name, "player"
  std::string text;        // texts of every kind (empty for the rest)
  Vec4 textRect{0};        // where the text's glyphs lie, as rect
  Vec3 color{1};           // the text's colour, a tow line's
  float fontPx = 0;        // a text's font size in picture pixels
  float widthPx = 0;       // a tow line's width on screen at its near end
  float nearDistance = 0;  // a tow line's near end's distance from the camera
};
const char* KindName(ShownItem::Kind kind);

struct DrawList {
  int width = 0, height = 0;
  bool cameraHeld = false;  // drawn from the fall's held view, not the game's camera
  float time = 0;
  bool hasCamera = false;
  CameraView camera;
  // The level's looks (see ApplyLooks); these are a level's that says nothing.
  Vec4 skyTop{0.2f, 0.45f, 0.85f, 1}, skyHorizon{0.75f, 0.87f, 0.97f, 1};
  Vec4 fogColor{0.75f, 0.87f, 0.97f, 1};
  Vec3 seaColor{0.16f, 0.42f, 0.55f};
  Vec3 sunColor{1.0f, 0.96f, 0.88f}, skyLight{0.30f, 0.33f, 0.40f};
  Vec3 sunDirection{-0.384f, 0.816f, -0.432f};  // towards the sun
  float fogStart = 120, fogEnd = 700;
  RoadDraw road;
  std::vector<DrawItem> items;
  // Shells drawn before the models without writing depth: the models cover their inside, so
  // only a rim around the silhouette shows (what the player tows).
  std::vector<DrawItem> outlines;
  std::vector<TubeDraw> tubes;
  std::vector<Billboard> billboards;
  std::vector<NameTag> nameTags;
  std::vector<UiCommand> ui;     // in drawing order, the name tags first
  std::vector<ShownItem> shown;  // only when the overlay asks for a report
  // (A list built again by DrawListBuilder keeps its lists' buffers: a new list belongs in
  // its Reset too.)
  bool textHidden = false;  // texts are laid out but not drawn (to measure what lies behind)
};

// The pixel size a text is drawn at: its font size, shrunk to fit its box's width.
float FittedPixelSize(const UiCommand& text);
// The box around a text's glyphs as drawn, x, y, width, height, origin bottom-left.
Vec4 GlyphBox(const UiCommand& text);

// The view the picture keeps while the player's rider falls: the game's camera follows the
// rider down under the road, the picture stays where the camera last was above it and turns to
// the spot the rider left the road from.
struct FallView {
  bool held = false;
  float since = 0;    // when the view was held
  float fellAt = -1;  // when the rider was knocked out, or negative
  Vec3 position{0};
  engine::Quat rotation{1, 0, 0, 0};
  float fieldOfView = 60;
  Vec3 spot{0};    // where the rider last stood on the road
  Vec3 framed{0};  // where the view moves to: behind and above the spot, along the road
};

// Clocks of the animations the renderer plays itself (the popup's "Play", the game-over
// panel's arrival, the fall): it notes when they start. Observe every frame, drawn or not, so
// that animations keep time.
class AnimationClock {
 public:
  void Observe(const engine::Scene& scene);
  // Seconds since `animator` last fired "Play", or a negative number when it never has.
  float SincePlay(const engine::Animator& animator, float now) const;
  // Seconds since the game-over panel was shown, or a negative number while it is not.
  float SinceGameOver(float now) const { return gameOverAt_ < 0 ? -1 : now - gameOverAt_; }
  const FallView& fall() const { return fall_; }

 private:
  struct Seen {
    int count = 0;
    float firedAt = -1;
  };
  std::unordered_map<const engine::Animator*, Seen> seen_;
  float gameOverAt_ = -1;
  const void* player_ = nullptr;
  FallView fall_;
  std::vector<engine::Animator*> animators_;  // kept from frame to frame
};

// A sphere around `centre` can be seen by the camera, on a width x height frame.
bool InView(const CameraView& camera, int width, int height, Vec3 centre, float radius);

// Whether `point` lies above the road surface near the percent `around` (the nearest stretch
// of the road's centre line within a short way back and ahead).
bool AboveRoad(const spline::Spline& road, double around, Vec3 point);

// The selection look's two rims around a selected car or bot: a dark one outside a light one,
// so that one of them stands apart from any paint.
inline const Vec4 kSelectOuterRim{0.03f, 0.02f, 0.08f, 1};
inline const Vec4 kSelectInnerRim{1, 1, 1, 1};

// The flag picture index for a sprite name ("flag_de"), or -1.
int FlagIndex(const std::string& sprite);

DrawList BuildDrawList(const engine::Scene& scene, int width, int height, const Overlay& overlay,
                       const AnimationClock* clock = nullptr);

// Builds the draw list frame after frame into the same buffers, with the searches' lists kept
// too, so that a frame like the last allocates nothing. The list is BuildDrawList's.
class DrawListBuilder {
 public:
  DrawListBuilder();
  ~DrawListBuilder();
  const DrawList& Build(const engine::Scene& scene, int width, int height, const Overlay& overlay,
                        const AnimationClock* clock = nullptr);
  const DrawList& list() const { return list_; }

  struct Scratch;

 private:
  DrawList list_;
  std::unique_ptr<Scratch> scratch_;
};

}  // namespace render
