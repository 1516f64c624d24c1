#pragma once
// A race as a few numbers a second, for tuning the field: where every rider is, how fast, and
// what it hangs on. It only reads the scene, so taking it changes nothing in the race.
#include <string>

#include <nlohmann/json.hpp>

namespace engine {
class Scene;
}  // namespace engine

namespace game {
class PlayerBase;
}  // namespace game

namespace headless {

// The name a rider goes by in the simulator's JSON: "YOU" for the player, a bot's name tag.
std::string RiderName(const game::PlayerBase& rider);

// One entry: {"t": seconds, "riders": [...]}, the player first, then the bots in the order they
// stand on the road at the start, the same order in every entry of a race.
nlohmann::json TimelineEntry(engine::Scene& scene, double seconds);

}  // namespace headless
