/*
 * Turns input recordings into JSON and back, and writes them piece by piece during a session. Load
 * reads a size-limited file, parses it and hands it to FromJson, which checks each value against
 * RecordingLimits and gives a Recording only if it added no problem. The limits build on each
 * other: races and seconds bound the race starts, and those bound the event frames, so the order
 * of the checks matters. RecordingWriter produces the same format as a stream: Open prepares the
 * head, Add appends events and Close adds the hashes and commits the file.
 */
#include "platform/headless/recording.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include "content/reader.h"
#include "engine/file_services.h"

namespace headless {

using nlohmann::json;

// Sixteen digits and the terminator fill the 17 bytes. The zero padding keeps the length fixed, so
// 255 becomes 00000000000000ff, and FromJson accepts exactly 16 lower-case digits.
std::string HashText(std::uint64_t hash) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

nlohmann::json Recording::ToJson() const {
  json events_ = json::array();
  for (const auto& e : events) events_.push_back({e.frame, e.action, e.x, e.y});
  json j = {{"format", "towline-input"},
            {"version", version},
            {"seed", seed},
            {"races", races},
            {"seconds", seconds},
            {"screen", {screenWidth, screenHeight}},
            {"events", events_}};
  if (version >= 2) j["levelHashes"] = levelHashes;
  // Optional values are left out when unset rather than written as null, so reading them back
  // leaves them unset too.
  if (level) j["level"] = *level;
  if (progress) j["progress"] = *progress;
  if (!raceStarts.empty()) j["raceStarts"] = raceStarts;
  if (levelFile) j["levelFile"] = *levelFile;
  return j;
}

std::optional<Recording> Recording::FromJson(const json& j, const std::string& file,
                                             content::Problems& problems) {
  using L = RecordingLimits;
  Recording r;
  // The caller's list may already hold problems; only those added from here on refuse this
  // recording.
  std::size_t before = problems.size();
  content::FileContext ctx{file, &problems};
  content::Reader rd(j, "", ctx);
  if (!rd.ok()) return std::nullopt;
  auto format = rd.String("format", true);
  if (format && *format != "towline-input")
    rd.Error("format", "expected \"towline-input\", found \"" + *format + "\"");
  if (!format) return std::nullopt;  // not a recording at all: the other keys say nothing
  if (auto v = rd.Int("version", 1, kVersion, true)) r.version = *v;
  // Read by hand because a seed may use all 64 unsigned bits. A negative number or one with a
  // fraction is not held as unsigned by the JSON library and is refused.
  if (const json* seed = rd.Get("seed", true)) {
    if (seed->is_number_unsigned())
      r.seed = seed->get<std::uint64_t>();
    else
      rd.Error("seed", "expected a whole number from 0 to 18446744073709551615");
  }
  if (auto v = rd.Int("level", 0)) r.level = *v;
  if (auto v = rd.String("levelFile")) r.levelFile = *v;
  if (r.level && r.levelFile)
    rd.Error("levelFile", "expected \"level\" or \"levelFile\", not both");
  if (auto v = rd.Int("races", 1, L::kMaxRaces)) r.races = *v;
  // The shortest race allowed is a single frame of 1/60 s.
  if (auto v = rd.Float("seconds", 1.f / 60.f, L::kMaxSeconds)) r.seconds = *v;
  if (const json* screen = rd.Get("screen")) {
    if (!screen->is_array() || screen->size() != 2) {
      rd.Error("screen", "expected [width, height] in pixels");
    } else {
      auto w = content::ReadWhole((*screen)[0], "/screen/0", 1, L::kMaxScreen, ctx);
      auto h = content::ReadWhole((*screen)[1], "/screen/1", 1, L::kMaxScreen, ctx);
      if (w && h) {
        r.screenWidth = static_cast<int>(*w);
        r.screenHeight = static_cast<int>(*h);
      }
    }
  }
  if (const json* hashes = rd.ArrayOf("levelHashes", r.version >= 2)) {
    if (hashes->size() > static_cast<std::size_t>(r.races))
      rd.Error("levelHashes", "expected at most one hash per race");
    // Goes at most one entry past the number of races: the surplus has been reported above, and a
    // huge list is not walked to its end.
    for (std::size_t i = 0; i < hashes->size() && i <= static_cast<std::size_t>(r.races); ++i) {
      const json& h = (*hashes)[i];
      bool ok = h.is_string() && h.get<std::string>().size() == 16 &&
                h.get<std::string>().find_first_not_of("0123456789abcdef") == std::string::npos;
      if (!ok) {
        ctx.Error(content::JoinPath("/levelHashes", i), "expected 16 hexadecimal digits");
        break;
      }
      r.levelHashes.push_back(h.get<std::string>());
    }
  }
  if (const json* progress = rd.Get("progress")) {
    if (auto v = content::ReadWhole(*progress, "/progress", 0, INT_MAX, ctx))
      r.progress = static_cast<int>(*v);
  }
  // Each race is at most its time limit plus the menu, the taps and the settling frames, and a
  // window's races start where its last one ended: a recording's own races and seconds bound how
  // long it plays.
  auto raceFrames = static_cast<std::int64_t>(r.seconds * 60.f) + L::kRaceSlackFrames;
  if (const json* starts = rd.ArrayOf("raceStarts")) {
    if (starts->size() > static_cast<std::size_t>(r.races))
      rd.Error("raceStarts", "expected at most one start per race");
    for (std::size_t i = 0; i < starts->size() && i <= static_cast<std::size_t>(r.races); ++i) {
      std::string path = content::JoinPath("/raceStarts", i);
      // Each start is bounded by the one before it, so with 18100 frames a race and a last start
      // at 20, the next may be at most 18120.
      std::int64_t latest = (r.raceStarts.empty() ? 0 : r.raceStarts.back()) + raceFrames;
      auto v = content::ReadWhole((*starts)[i], path, 0, latest, ctx);
      if (!v) break;
      // Two races cannot start on the same frame, so equal numbers are refused here, while events
      // may share a frame.
      if (!r.raceStarts.empty() && *v <= r.raceStarts.back()) {
        ctx.Error(path, "expected a frame number after the last");
        break;
      }
      r.raceStarts.push_back(*v);
    }
  }
  // Two races of 18100 frames without recorded starts allow events up to frame 36200.
  std::int64_t lastFrame = (r.raceStarts.empty() ? 0 : r.raceStarts.back()) +
                           static_cast<std::int64_t>(r.races) * raceFrames;
  if (const json* events = rd.ArrayOf("events", true)) {
    if (events->size() > L::kMaxEvents) {
      rd.Error("events", "expected at most " + std::to_string(L::kMaxEvents) + " events, found " +
                             std::to_string(events->size()));
      // Stops the loop below from running over a list that is too long.
      events = nullptr;
    }
    std::int64_t last = 0;
    for (std::size_t i = 0; events && i < events->size(); ++i) {
      const json& e = (*events)[i];
      std::string path = content::JoinPath("/events", i);
      if (!e.is_array() || e.size() != 4 || !e[1].is_string()) {
        ctx.Error(path,
                  "expected [frame, \"down\" | \"drag\" | \"up\" | \"cancel\" | \"size\" | "
                  "\"restart\", x, y]");
        break;
      }
      // Counted afresh for each event, so that the loop can tell whether this one added a problem.
      std::size_t errors = problems.size();
      auto frame = content::ReadWhole(e[0], path + "/0", 0, lastFrame, ctx);
      auto x = content::ReadNumber(e[2], path + "/2", ctx);
      auto y = content::ReadNumber(e[3], path + "/3", ctx);
      RecordedEvent ev{frame.value_or(0), e[1].get<std::string>(), x.value_or(0), y.value_or(0)};
      if (ev.action != "down" && ev.action != "drag" && ev.action != "up" &&
          ev.action != "cancel" && ev.action != "size" && ev.action != "restart")
        ctx.Error(path + "/1",
                  "expected \"down\", \"drag\", \"up\", \"cancel\", \"size\" or \"restart\"");
      else if (ev.action == "restart" && r.version < 3)
        ctx.Error(path + "/1", "a \"restart\" event needs version 3, found version " +
                                   std::to_string(r.version));
      else if (ev.action == "restart" && x && y && (ev.x != 0 || ev.y != 0))
        ctx.Error(path, "expected [frame, \"restart\", 0, 0]");
      else if (ev.action == "size" && x && y &&
               (ev.x < 1 || ev.y < 1 || ev.x > L::kMaxScreen || ev.y > L::kMaxScreen ||
                ev.x != static_cast<float>(static_cast<int>(ev.x)) ||
                ev.y != static_cast<float>(static_cast<int>(ev.y))))
        ctx.Error(path, "expected a screen size of whole pixels, 1 to " +
                            std::to_string(L::kMaxScreen) + " each way");
      else if (frame && ev.frame < last)
        ctx.Error(path + "/0", "frames must not go backwards");
      if (problems.size() != errors) break;  // one bad event says enough
      // Frames may repeat but not fall: 10, 10, 12 passes, and 10, 9 is refused.
      last = ev.frame;
      r.events.push_back(std::move(ev));
    }
  }
  // Comes before the count is compared, so that a problem added here refuses the recording as
  // well.
  rd.Finish();
  if (problems.size() != before) return std::nullopt;
  return r;
}

std::optional<Recording> Recording::Load(const std::filesystem::path& file,
                                         content::Problems& problems) {
  // The size is capped before parsing, at 64 MiB, since the limits in FromJson apply only once the
  // whole text is in memory as JSON.
  engine::FileText in = engine::ReadTextFile(file, RecordingLimits::kMaxFileBytes);
  if (!in.ok()) {
    problems.Add(file.string(), "", in.error);
    return std::nullopt;
  }
  json j;
  if (!content::ParseJsonText(in.text, file.string(), j, problems)) return std::nullopt;
  return FromJson(j, file.string(), problems);
}

// Only the temporary file is opened here; the head waits in buffer_ until Add or Close writes it.
// The level hashes cannot go into the head, because each is known only when its race begins.
std::string RecordingWriter::Open(const std::filesystem::path& file, const Recording& o) {
  if (std::string error = out_.Open(file); !error.empty()) return error;
  json head = {{"format", "towline-input"},
               {"version", Recording::kVersion},
               {"seed", o.seed},
               {"races", o.races},
               {"seconds", o.seconds},
               {"screen", {o.screenWidth, o.screenHeight}}};
  if (o.level) head["level"] = *o.level;
  if (o.levelFile) head["levelFile"] = *o.levelFile;
  std::string text = head.dump();
  text.pop_back();  // the closing brace: the events follow
  // The events array stays open from here until Close, so the text is not valid JSON before then.
  buffer_ = text + ",\"events\":[";
  return "";
}

void RecordingWriter::Add(const RecordedEvent& e) {
  // The count before the increment decides: the first event gets no comma, each later one gets it
  // in front.
  if (count_++) buffer_ += ',';
  buffer_ += json::array({e.frame, e.action, e.x, e.y}).dump();
  // Writing out at 65536 bytes keeps the buffer small however long the session runs.
  if (buffer_.size() >= kFlushBytes) {
    out_.Write(buffer_);
    buffer_.clear();
  }
}

std::string RecordingWriter::Close() {
  // Ends the events array and the object that Open left open, so no event can be added after this.
  buffer_ += "],\"levelHashes\":" + json(hashes_).dump() + "}\n";
  out_.Write(buffer_);
  buffer_.clear();
  return out_.Commit();
}

const char* ActionName(engine::PointerAction a) {
  switch (a) {
    case engine::PointerAction::Down:
      return "down";
    case engine::PointerAction::Up:
      return "up";
    case engine::PointerAction::Cancel:
      return "cancel";
    default:
      return "drag";
  }
}

}  // namespace headless
