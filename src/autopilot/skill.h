#pragma once
// How well the autopilot plays: the limits of a person's eyes and hands at three levels of
// practice. Expert is the autopilot at its best and adds no limit at all.
#include <optional>
#include <string>

namespace autopilot {

enum class Skill { Novice, Casual, Expert };

struct SkillModel {
  int reactionFrames = 0;         // what it acts on is this many frames old
  float wanderDegrees = 0;        // drift of the steering at rest...
  float wanderAtSpeed = 0;        // ...and at full speed (45 units/s)
  float slipsPerSecond = 0;       // sudden over-steers per second at full speed
  float slipDegrees = 0;          // their size
  float missChance = 0;           // a target it never notices, per target
  float lateSeconds = 0;          // the longest hesitation before lifting to hook
  float hookIntervalSeconds = 0;  // the shortest time between two hooks
  bool limited() const { return reactionFrames > 0 || missChance > 0 || hookIntervalSeconds > 0; }
};

SkillModel ModelOf(Skill skill);
std::optional<Skill> ParseSkill(const std::string& name);
const char* SkillName(Skill skill);

}  // namespace autopilot
