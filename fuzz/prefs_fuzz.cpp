// Any bytes as a preferences file: corrupt reads as absent, anything read survives a rewrite.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/file_services.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string problem;
  nlohmann::json doc = engine::FilePreferences::Parse(text, problem);
  if (!doc.is_object()) std::abort();
  if (!problem.empty()) {
    if (!doc.empty()) std::abort();
    return 0;
  }
  // What the game writes back (the level set beside every kept key) must read again whole.
  doc["Level"] = 7;
  std::string again;
  nlohmann::json back = engine::FilePreferences::Parse(doc.dump() + "\n", again);
  if (!again.empty() || back != doc) std::abort();
  return 0;
}
