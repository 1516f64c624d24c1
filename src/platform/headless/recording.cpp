/*
 * Turns an input recording into JSON and back. Reading checks each value's type and range before
 * storing it, so a bad file ends in one reported problem and no recording, never a half-filled
 * one. ActionName gives the words for pointer actions that the reader accepts, and the two lists
 * have to stay in step.
 */
#include "platform/headless/recording.h"

namespace headless {

using nlohmann::json;

nlohmann::json Recording::ToJson() const {
  json events_ = json::array();
  for (const auto& e : events) events_.push_back({e.frame, e.action, e.x, e.y});
  json j = {{"format", "towline-input"},
            {"version", 1},
            {"seed", seed},
            {"races", races},
            {"seconds", seconds},
            {"screen", {screenWidth, screenHeight}},
            {"events", events_}};
  // Optional values are written only when set, so a missing key reads back as unset.
  if (level) j["level"] = *level;
  if (progress) j["progress"] = *progress;
  if (!raceStarts.empty()) j["raceStarts"] = raceStarts;
  if (levelFile) j["levelFile"] = *levelFile;
  return j;
}

std::optional<Recording> Recording::FromJson(const json& j, const std::string& file,
                                             content::Problems& problems) {
  Recording r;
  // Adds the problem and returns nullopt, so `return bad(...)` both reports and leaves. Reading
  // therefore stops at the first fault.
  auto bad = [&](const std::string& path, const std::string& msg) {
    problems.Add(file, path, msg);
    return std::nullopt;
  };
  if (!j.is_object() || j.value("format", "") != "towline-input")
    return bad("", "expected a towline input recording (\"format\": \"towline-input\")");
  // The unsigned test turns away negative numbers and fractions, and leaves the full 64-bit range
  // open to seeds.
  if (!j.contains("seed") || !j["seed"].is_number_unsigned())
    return bad("/seed", "expected a whole number");
  r.seed = j["seed"].get<std::uint64_t>();
  if (j.contains("level")) {
    if (!j["level"].is_number_integer()) return bad("/level", "expected a whole number");
    // Only the type is checked here, as the number of levels is not known. GameHost::Create checks
    // the range.
    r.level = j["level"].get<int>();
  }
  if (j.contains("levelFile")) {
    if (!j["levelFile"].is_string()) return bad("/levelFile", "expected a string");
    r.levelFile = j["levelFile"].get<std::string>();
  }
  if (j.contains("races")) {
    if (!j["races"].is_number_integer() || j["races"].get<int>() < 1)
      return bad("/races", "expected a whole number of at least 1");
    r.races = j["races"].get<int>();
  }
  if (j.contains("seconds")) {
    if (!j["seconds"].is_number() || j["seconds"].get<double>() <= 0)
      return bad("/seconds", "expected a positive number");
    r.seconds = j["seconds"].get<float>();
  }
  if (j.contains("progress")) {
    if (!j["progress"].is_number_integer() || j["progress"].get<int>() < 0)
      return bad("/progress", "expected a whole number of at least 0");
    r.progress = j["progress"].get<int>();
  }
  if (j.contains("raceStarts")) {
    const json& starts = j["raceStarts"];
    if (!starts.is_array()) return bad("/raceStarts", "expected an array of frame numbers");
    for (std::size_t i = 0; i < starts.size(); ++i) {
      // Starts must strictly increase: [0, 900] passes, while [0, 0] is reported at /raceStarts/1.
      // The `i > 0` test also keeps back() from being called on an empty list.
      if (!starts[i].is_number_integer() || starts[i].get<std::int64_t>() < 0 ||
          (i > 0 && starts[i].get<std::int64_t>() <= r.raceStarts.back()))
        return bad("/raceStarts/" + std::to_string(i), "expected a frame number after the last");
      r.raceStarts.push_back(starts[i].get<std::int64_t>());
    }
  }
  // A recording without a screen size is read as 1080 by 1920.
  const json& screen = j.value("screen", json::array({1080, 1920}));
  if (!screen.is_array() || screen.size() != 2 || !screen[0].is_number_integer() ||
      !screen[1].is_number_integer() || screen[0].get<int>() < 1 || screen[1].get<int>() < 1)
    return bad("/screen", "expected [width, height] in pixels");
  r.screenWidth = screen[0].get<int>();
  r.screenHeight = screen[1].get<int>();
  if (!j.contains("events") || !j["events"].is_array())
    return bad("/events", "expected an array of events");
  // Starting from 0 also rejects a negative frame on the first event.
  std::int64_t last = 0;
  for (std::size_t i = 0; i < j["events"].size(); ++i) {
    const json& e = j["events"][i];
    std::string path = "/events/" + std::to_string(i);
    if (!e.is_array() || e.size() != 4 || !e[0].is_number_integer() || !e[1].is_string() ||
        !e[2].is_number() || !e[3].is_number())
      return bad(path, "expected [frame, \"down\" | \"drag\" | \"up\" | \"size\", x, y]");
    // Converted only after the shape check above, since get would throw on a value of the wrong
    // type.
    RecordedEvent ev{e[0].get<std::int64_t>(), e[1].get<std::string>(), e[2].get<float>(),
                     e[3].get<float>()};
    if (ev.action != "down" && ev.action != "drag" && ev.action != "up" && ev.action != "size")
      return bad(path + "/1", "expected \"down\", \"drag\", \"up\" or \"size\"");
    // A size travels in the same two float fields as a position, so it needs its own check: 1080
    // passes, 1080.5 and 0 do not. Pointer positions have no such limits.
    if (ev.action == "size" &&
        (ev.x < 1 || ev.y < 1 || ev.x != static_cast<int>(ev.x) || ev.y != static_cast<int>(ev.y)))
      return bad(path, "expected a screen size of whole pixels");
    // Equal frames are allowed, unlike race starts, because several events can fall in one frame:
    // 5, 5, 7 passes and 5, 4 does not.
    if (ev.frame < last) return bad(path + "/0", "frames must not go backwards");
    last = ev.frame;
    r.events.push_back(ev);
  }
  return r;
}

// Anything but down and up is named "drag". The fourth word the reader knows, "size", is not a
// pointer action and comes from GameHost::SetScreenSize.
const char* ActionName(engine::PointerAction a) {
  switch (a) {
    case engine::PointerAction::Down:
      return "down";
    case engine::PointerAction::Up:
      return "up";
    default:
      return "drag";
  }
}

}  // namespace headless
