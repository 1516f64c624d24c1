/*
 * Maps each skill to the limits a player of that level has, and converts skills to and from their
 * lowercase names. ModelOf starts from a model with no limits and fills in only the weaker skills.
 */
#include "autopilot/skill.h"

namespace autopilot {

SkillModel ModelOf(Skill skill) {
  SkillModel m;
  switch (skill) {
    case Skill::Novice:
      // The frame count is the delay times 60 frames a second: 0.35 * 60 = 21, and 0.25 * 60 = 15
      // for Casual.
      m.reactionFrames = 21;  // 0.35 s
      m.wanderDegrees = 3;
      m.wanderAtSpeed = 10;
      m.slipsPerSecond = 0.25f;
      m.slipDegrees = 18;
      m.missChance = 0.45f;
      m.lateSeconds = 0.6f;
      m.hookIntervalSeconds = 2.2f;
      break;
    case Skill::Casual:
      m.reactionFrames = 15;  // 0.25 s
      m.wanderDegrees = 2;
      m.wanderAtSpeed = 6;
      m.slipsPerSecond = 0.1f;
      m.slipDegrees = 12;
      m.missChance = 0.3f;
      m.lateSeconds = 0.4f;
      m.hookIntervalSeconds = 1.6f;
      break;
    // Every field stays zero, so limited() is false.
    case Skill::Expert:
      break;
  }
  return m;
}

std::optional<Skill> ParseSkill(const std::string& name) {
  if (name == "novice") return Skill::Novice;
  if (name == "casual") return Skill::Casual;
  if (name == "expert") return Skill::Expert;
  return std::nullopt;
}

const char* SkillName(Skill skill) {
  switch (skill) {
    case Skill::Novice:
      return "novice";
    case Skill::Casual:
      return "casual";
    case Skill::Expert:
      return "expert";
  }
  return "expert";
}

}  // namespace autopilot
