#pragma once
// A player built outside the game: it sees what a player sees (its rider, the road, the cars
// and bots around, whether a target is highlighted, whether it is towed) and acts only through
// the pointer: down, drag and up.
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "autopilot/skill.h"
#include "engine/input.h"
#include "engine/math.h"
#include "engine/random.h"
#include "engine/scene.h"

namespace game {
class Car;
}
namespace spline {
class RoadSpline;
}

namespace autopilot {

struct SeenObject {
  engine::Vec3 position{0};
  engine::Vec3 forward{0, 0, 1};
  const void* id = nullptr;  // the object's hook point; stable while it lives
  bool isBot = false;
  float halfWidth = 0.5f;  // the body's footprint as it is drawn
  float halfLength = 0.5f;
  float bottom = 0, top = 2;  // heights (world y) the hook point can be aimed at between
};

struct RoadPoint {
  engine::Vec3 centre{0};
  engine::Vec3 forward{0, 0, 1};
  engine::Vec3 right{1, 0, 0};
};

// The road from the rider's place on it, a point every 5 units ahead (51 of them, fewer near
// the finish). A decision reads a few of them, so each is sampled the first time it is read,
// and whether road surface lies under it (a ray) the first time that is asked. Read it in the
// frame it was seen in: it samples the scene as it is when read.
class RoadAhead {
 public:
  void Reset(const spline::RoadSpline* road, engine::Scene* scene, std::uint32_t groundMask,
             double from);
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const RoadPoint& operator[](std::size_t i) const;
  const RoadPoint& front() const { return (*this)[0]; }
  bool solid(std::size_t i) const;  // false over a gap

 private:
  const spline::RoadSpline* road_ = nullptr;
  engine::Scene* scene_ = nullptr;
  std::uint32_t groundMask_ = 0;
  double from_ = 0, length_ = 0;
  std::size_t size_ = 0;
  mutable std::vector<RoadPoint> points_;
  mutable std::vector<std::uint8_t> known_;  // per point: sampled, surface asked, surface there
};

struct Observation {
  bool racing = false;
  engine::Vec3 position{0};
  engine::Vec3 forward{0, 0, 1};
  float yaw = 0;
  bool towed = false;
  const void* towTarget = nullptr;
  engine::Vec3 towPoint{0};
  const void* highlighted = nullptr;  // the hook point the world highlight sits on
  std::vector<SeenObject> cars;
  std::vector<SeenObject> bots;
  RoadAhead road;
  float roadWidth = 20;
  float dragDegreesPerScreen = 120;  // how far a full-width drag turns the rider
  int screenWidth = 1080;
  int screenHeight = 1920;
};

// Reads the scene the way a player reads the screen.
Observation Observe(engine::Scene& scene, int screenWidth, int screenHeight);
// The same into `into`, reusing its buffers and `cars` (scratch).
void Observe(engine::Scene& scene, int screenWidth, int screenHeight, Observation& into,
             std::vector<game::Car*>& cars);

class Autopilot {
 public:
  explicit Autopilot(std::uint64_t seed, Skill skill = Skill::Expert)
      : random_(seed ^ 0x5eedULL), hand_(seed ^ 0x4a11dULL), model_(ModelOf(skill)) {}
  // Queues this frame's pointer events. With a reaction time it decides on what it saw that
  // long ago.
  void Act(const Observation& seen, engine::Input& input);
  // Observes the scene and acts on it, reusing its own buffers from frame to frame.
  void Drive(engine::Scene& scene, int screenWidth, int screenHeight, engine::Input& input);
  // A new race's world: forgets the targets it knew (they are gone, and new ones may take
  // their places in memory) and what it had seen but not yet taken in.
  void NewRace();

 private:
  struct Frame;  // per-frame derived geometry
  struct Steer {
    float yaw = 0;         // the heading wanted
    bool release = false;  // lift the finger (to hook, or to let go)
  };
  // One frame's decisions, in the order they are taken.
  void Decide(const Observation& o, engine::Input& in);
  void TrackMotion(const Observation& o);
  Steer SteerTowed(const Observation& o, const Frame& f, const SeenObject* highlighted,
                   float targetYaw);
  Steer SteerFree(const Observation& o, const Frame& f, const SeenObject* highlighted,
                  float targetYaw);
  float KeepOnRoad(const Observation& o, const Frame& f, float targetYaw) const;
  bool HandLifts(const Observation& o, bool release);
  // A target in reach along the road and on it, at least minAlong ahead.
  bool Decent(const Observation& o, const Frame& f, const SeenObject* s, float minAlong) const;
  // The skill's limits on a lift that would hook `target`: false to keep holding for now.
  bool MayHook(const void* target);
  bool Ignored(const void* id);
  float Wander(float speed);
  const SeenObject* Find(const Observation& o, const void* id) const;
  const SeenObject* ChooseTarget(const Observation& o, const Frame& f, bool towed);
  float RoadYaw(const Observation& o, const Frame& f, float wantLateral) const;
  float AvoidCars(const Observation& o, const Frame& f, float wantLateral,
                  const void* ignore) const;
  bool Blocking(const Observation& o, const SeenObject& car, engine::Vec3 to) const;
  bool GapAhead(const Observation& o, float within) const;
  void Press(const Observation& o, engine::Input& in, float expectedTurn);
  void Release(engine::Input& in);

  engine::Random random_;
  bool held_ = false;
  float x_ = 0;
  float y_ = 0;
  float downX_ = 0;
  float yawAtDown_ = 0;
  engine::Vec3 lastPosition_{0};
  bool havePosition_ = false;
  float speed_ = 0;
  bool backing_ = false;
  const void* lastTow_ = nullptr;
  const void* aimed_ = nullptr;  // the target the rider is turning to face
  float side_ = 1;               // which side of the tow to pass on
  int framesTowed_ = 0;
  int framesFree_ = 0;
  int framesAiming_ = 0;
  // Targets the aim could not light up (out of the aim's reach, e.g. over a crest), with the
  // frame until which they are passed over.
  std::vector<std::pair<const void*, int>> unreachable_;
  int frame_ = 0;

  // The skill's own draws, apart from the decisions', so an expert plays as it always has.
  engine::Random hand_;
  SkillModel model_;
  // What is still on its way to the eyes: the last reactionFrames + 1 observations, the one
  // seen at call n in slot n % size.
  std::vector<Observation> seen_;
  std::uint64_t seenCount_ = 0;
  Observation now_;  // Drive's buffers
  std::vector<game::Car*> carScratch_;
  float wander_ = 0;
  float slip_ = 0;
  int slipUntil_ = 0;
  int lastHook_ = -100000;
  int lastLift_ = -100000;
  int liftAt_ = -1;                                // a hesitating lift comes at this frame
  std::unordered_map<const void*, bool> noticed_;  // targets met, and whether it saw them
};

}  // namespace autopilot
