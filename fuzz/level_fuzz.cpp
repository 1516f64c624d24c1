// Any bytes as a level file; a level that loads is spawned, started and played for a second.
#include <cstdint>
#include <string>

#include "content/library.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/services.h"
#include "game/data/game_content.h"
#include "game/race/game_manager.h"
#include "game/race/screens.h"
#include "shipped.h"

// The text passes two gates before anything runs: it must parse as JSON, then load as a level.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  content::Library& library = Shipped();
  content::Problems problems;
  content::Json doc;
  if (!content::ParseJsonText(text, "fuzzed.json", doc, problems)) return 0;
  engine::TemplateRef level = library.LoadLevelDocument("fuzzed.json", doc, problems);
  // A level that loads with even one problem is not played, so the frames below run only on data
  // the library accepted whole.
  if (!level || !problems.empty()) return 0;
  engine::RecordingServices services;
  engine::Runtime runtime(services.services(), 1);
  library.Install(runtime);
  runtime.SetSceneBuilder([&](engine::Scene& scene) {
    library.BuildScene(scene, [&](engine::Scene& s) {
      // The builder runs when the first scene is built, so the level must be handed to the manager
      // here, before StartGame.
      if (auto* gm = s.FindObjectOfType<game::GameManager>(true)) gm->forceLevel = level;
    });
  });
  runtime.LoadFirstScene();
  game::UIManager::Instance().StartGame();
  for (int i = 0; i < 60; ++i) runtime.Frame(1.f / 60.f);
  return 0;
}
