// The shipped data loads clean; broken files are reported with their file, JSON path and what
// was expected.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/game_object.h"
#include "engine/runtime.h"
#include "game/data/game_content.h"
#include "game/riders/player_controller.h"

namespace {

namespace fs = std::filesystem;

fs::path Assets() {
  return fs::path(TOWLINE_SOURCE_DIR) / "assets";
}

TEST(ContentTest, ShippedAssetsValidateClean) {
  auto lib = game::MakeLibrary();
  content::Problems problems;
  lib->LoadAssets(Assets(), problems);
  EXPECT_TRUE(problems.empty()) << problems.ToString();
  EXPECT_TRUE(lib->hasScene());
  EXPECT_GE(lib->levelNames().size(), 10u);
  for (const auto& f : fs::directory_iterator(Assets() / "levels")) {
    content::Problems one;
    lib->ValidateFile(f.path(), one);
    EXPECT_TRUE(one.empty()) << one.ToString();
  }
}

// A valid level with one of its parts replaced by `value` (JSON text), or left out when empty.
std::string LevelWith(const std::string& key, const std::string& value) {
  auto level = nlohmann::json::parse(R"({
    "road": {"points": [[0, 0, 0], [0, 0, 300]]},
    "vehicleManager": {"carTemplates": ["car_sedan"]},
    "botManager": {"botTemplate": "bot", "botColors": ["bot_red"]},
    "player": {"template": "player"}})");
  if (value.empty()) {
    level.erase(key);
  } else {
    level[key] = nlohmann::json::parse(value);
  }
  return level.dump();
}

struct Broken {
  const char* what;
  const char* file;  // relative to a copy of the assets folder
  std::string json;
  const char* path;
  const char* message;
};

class BrokenFileTest : public ::testing::TestWithParam<Broken> {};

TEST_P(BrokenFileTest, IsReportedAtItsPath) {
  const Broken& b = GetParam();
  fs::path dir = fs::temp_directory_path() /
                 (std::string("towline-broken-") + b.what + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::copy(Assets(), dir, fs::copy_options::recursive);
  fs::path file = dir / b.file;
  std::ofstream(file, std::ios::binary) << b.json;
  auto lib = game::MakeLibrary();
  content::Problems context, problems;
  lib->LoadAssets(dir, context);  // the folder's other files, as `towline validate` does
  lib->ValidateFile(file, problems);
  fs::remove_all(dir);
  ASSERT_FALSE(problems.empty()) << b.what;
  bool found = false;
  for (const auto& p : problems.list())
    found |= p.file == file.string() && p.path == b.path &&
             p.message.find(b.message) != std::string::npos;
  EXPECT_TRUE(found) << b.what << ":\n" << problems.ToString();
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenFileTest,
    ::testing::Values(
        Broken{"not_json", "levels/bad.json", "{ nope", "", "is not valid JSON"},
        Broken{"few_points", "levels/bad.json", LevelWith("road", R"({"points": [[0, 0, 0]]})"),
               "/road/points", "at least 2 points"},
        Broken{"lane_count", "levels/bad.json",
               LevelWith("vehicleManager", R"({"laneCount": 0, "carTemplates": ["car_sedan"]})"),
               "/vehicleManager/laneCount", "between 1 and 16"},
        Broken{"negative_spacing", "levels/bad.json",
               LevelWith("vehicleManager",
                         R"({"minMaxSpawnCarDistance": [-1, 40], "carTemplates": ["car_sedan"]})"),
               "/vehicleManager/minMaxSpawnCarDistance/0", "at least 0"},
        Broken{
            "short_textures", "levels/bad.json",
            LevelWith("vehicleManager",
                      R"({"laneCount": 3, "textures": ["a", "b"], "carTemplates": ["car_sedan"]})"),
            "/vehicleManager/textures", "at least laneCount"},
        Broken{"lanes_without_picture", "levels/bad.json",
               LevelWith("vehicleManager", R"({"laneCount": 6, "carTemplates": ["car_sedan"]})"),
               "/vehicleManager/laneCount", "at most 5 lanes"},
        Broken{"spacing_reversed", "levels/bad.json",
               LevelWith("botManager", R"({"botTemplate": "bot", "botColors": ["bot_red"],
                                           "minMaxBotDistance": [70, 40]})"),
               "/botManager/minMaxBotDistance", "min not above max"},
        Broken{"empty_cars", "levels/bad.json",
               LevelWith("vehicleManager", R"({"carTemplates": []})"),
               "/vehicleManager/carTemplates", "at least one entry"},
        Broken{"missing_template", "levels/bad.json",
               LevelWith("vehicleManager", R"({"carTemplates": ["car_sedna"]})"),
               "/vehicleManager/carTemplates/0", "did you mean \"car_sedan\""},
        Broken{"unknown_key", "levels/bad.json",
               LevelWith("vehicleManager", R"({"laneCont": 2, "carTemplates": ["car_sedan"]})"),
               "/vehicleManager/laneCont", "did you mean \"laneCount\""},
        Broken{
            "wrong_type", "levels/bad.json",
            LevelWith("vehicleManager", R"({"roadWidth": "wide", "carTemplates": ["car_sedan"]})"),
            "/vehicleManager/roadWidth", "expected a number, found a string"},
        Broken{"missing_required", "levels/bad.json", LevelWith("botManager", ""), "",
               "missing required key \"botManager\""},
        Broken{"bad_override_ref", "levels/bad.json",
               LevelWith("player",
                         "{\"template\": \"player\", \"overrides\": {\"board\": \"Aim/Bord\"}}"),
               "/player/overrides/board", "did you mean \"Aim/Board\""},
        Broken{"bad_ref", "templates/player.json",
               R"({"components": [{"type": "PlayerController", "character": "Aim/Bdy"}],
                   "children": [{"name": "Aim", "children": [{"name": "Body", "components": [{"type": "Animator"}]}]}]})",
               "/components/0/character", "did you mean \"Aim/Body\""},
        Broken{
            "ref_wrong_type", "templates/player.json",
            R"({"components": [{"type": "PlayerController", "hook": "Aim"}], "children": [{"name": "Aim"}]})",
            "/components/0/hook", "has no Hook component"},
        Broken{"unknown_component", "templates/player.json",
               R"({"components": [{"type": "PlayerControler"}]})", "/components/0/type",
               "did you mean \"PlayerController\""},
        Broken{"bad_layer", "templates/player.json", R"({"layer": "Groud"})", "/layer",
               "did you mean \"Ground\""},
        Broken{
            "bad_action", "scene.json",
            R"({"objects": [{"name": "B", "components": [{"type": "UIButton", "onClick": "System.Exit"}]}]})",
            "/objects/0/components/0/onClick", "unknown action"},
        Broken{"bad_material", "templates/player.json",
               R"({"components": [{"type": "Renderer", "material": "rood"}]})",
               "/components/0/material", "did you mean \"road\""}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(ContentTest, LevelBuildsRoadFinishDeathZonesAndRider) {
  auto lib = game::MakeLibrary();
  content::Problems problems;
  lib->LoadAssets(Assets(), problems);
  ASSERT_TRUE(problems.empty()) << problems.ToString();
  engine::RecordingServices rec;
  engine::Runtime rt(rec.services(), 1);
  lib->Install(rt);
  rt.LoadFirstScene();
  engine::GameObject& root = rt.scene().Spawn(*lib->FindTemplate("level01"));
  EXPECT_NE(root.FindChild("Road"), nullptr);
  EXPECT_EQ(rt.scene().FindWithTag("Finish")->name(), "Finish");
  EXPECT_EQ(rt.scene().FindAllWithTag("Death").size(), 1u);
  EXPECT_NE(root.GetComponentInChildren<game::PlayerController>(), nullptr);
}

}  // namespace
