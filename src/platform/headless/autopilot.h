#pragma once
// A player built outside the game: it sees what a player sees (its rider, the road, the cars
// and bots around, whether a target is highlighted, whether it is towed) and acts only through
// the pointer: down, drag and up.
#include <cstdint>
#include <vector>

#include "engine/input.h"
#include "engine/math.h"
#include "engine/random.h"
#include "engine/scene.h"

namespace headless {

struct SeenObject {
  engine::Vec3 position{0};
  engine::Vec3 forward{0, 0, 1};
  const void* id = nullptr;
  bool isBot = false;
};

struct RoadPoint {
  engine::Vec3 centre{0};
  engine::Vec3 forward{0, 0, 1};
  engine::Vec3 right{1, 0, 0};
};

struct Observation {
  bool racing = false;
  engine::Vec3 position{0};
  engine::Vec3 forward{0, 0, 1};
  float yaw = 0;
  bool towed = false;
  const void* towTarget = nullptr;
  engine::Vec3 towPoint{0};
  const void* highlighted = nullptr;  // the object the world highlight sits on
  std::vector<SeenObject> cars;
  std::vector<SeenObject> bots;
  std::vector<RoadPoint> road;  // from the rider's place on the road, every 5 units ahead
  float roadWidth = 20;
  int screenWidth = 1080;
  int screenHeight = 1920;
};

// Reads the scene the way a player reads the screen.
Observation Observe(engine::Scene& scene, int screenWidth, int screenHeight);

class Autopilot {
 public:
  explicit Autopilot(std::uint64_t seed) : random_(seed ^ 0x5eedULL) {}
  // Queues this frame's pointer events.
  void Act(const Observation& seen, engine::Input& input);

 private:
  float SteerTowards(const Observation& seen, float targetYaw);
  const SeenObject* ChooseTarget(const Observation& seen) const;

  engine::Random random_;
  bool held_ = false;
  float x_ = 0;
  float y_ = 0;
  int regripCooldown_ = 0;
  const void* lastTow_ = nullptr;
  float preferredSide_ = 1;
  int framesTowed_ = 0;
};

}  // namespace headless
