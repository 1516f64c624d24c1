// Any bytes as a template, level, scene or materials file (the first byte picks which), checked
// against the shipped assets: problems are fine, a crash, a hang or a leak is not.
#include <cstdint>
#include <string>

#include "content/library.h"
#include "game/data/game_content.h"
#include "shipped.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* kFiles[] = {"fuzz/templates/fuzzed.json", "fuzz/levels/fuzzed.json",
                                 "fuzz/scene.json", "fuzz/materials.json"};
  const char* file = kFiles[data[0] % 4];
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  content::Problems problems;
  content::Json doc;
  if (content::ParseJsonText(text, file, doc, problems))
    Shipped().ValidateDocument(file, doc, problems);
  return 0;
}
