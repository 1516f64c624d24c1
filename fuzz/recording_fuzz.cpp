// Any bytes as an input recording: refused with a problem or read into bounded options.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "content/reader.h"
#include "platform/headless/recording.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  content::Problems problems;
  content::Json doc;
  if (!content::ParseJsonText(text, "fuzzed.json", doc, problems)) return 0;
  auto r = headless::Recording::FromJson(doc, "fuzzed.json", problems);
  if (!r) return 0;
  // What is accepted stays within what the command line allows, and reads back the same.
  using L = headless::RecordingLimits;
  if (r->races < 1 || r->races > L::kMaxRaces || !(r->seconds > 0) || r->seconds > L::kMaxSeconds ||
      r->screenWidth < 1 || r->screenWidth > L::kMaxScreen || r->events.size() > L::kMaxEvents)
    std::abort();
  content::Problems again;
  if (!headless::Recording::FromJson(r->ToJson(), "again.json", again)) std::abort();
  return 0;
}
