// The shipped data loads clean; broken files are reported with their file, JSON path and what
// was expected.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/game_object.h"
#include "engine/runtime.h"
#include "game/data/game_content.h"
#include "game/data/level_loader.h"
#include "game/race/level_looks.h"
#include "game/race/level_music.h"
#include "game/race/road_hazards.h"
#include "game/riders/player_controller.h"

namespace {

namespace fs = std::filesystem;

// The path is built from a compile-time macro, so it does not depend on the folder the tests are
// started in unless the macro holds a relative path. It points at the real source tree: a test
// that needs a damaged file copies this folder to the temp directory first and never writes here.
fs::path Assets() {
  return fs::path(TOWLINE_SOURCE_DIR) / "assets";
}

// The shipped data goes through both routes, the whole-folder load and then the single-file check
// on each level, because a file can be judged differently with its neighbours already known than
// while the folder is still loading.
TEST(ContentTest, ShippedAssetsValidateClean) {
  auto lib = game::MakeLibrary();
  content::Problems problems;
  lib->LoadAssets(Assets(), problems);
  EXPECT_TRUE(problems.empty()) << problems.ToString();
  EXPECT_TRUE(lib->hasScene());
  // NeighbouringShippedLevelsLookDifferent spawns level01 to level10 by name, so it relies on at
  // least these ten being there.
  EXPECT_GE(lib->levelNames().size(), 10u);
  // The iteration does not filter or recurse: each entry put directly into the levels folder is
  // handed to the validator and must pass as it is.
  for (const auto& f : fs::directory_iterator(Assets() / "levels")) {
    // A fresh list for each file keeps one bad level from failing the levels checked after it, and
    // makes the printed text belong to that file alone.
    content::Problems one;
    lib->ValidateFile(f.path(), one);
    EXPECT_TRUE(one.empty()) << one.ToString();
  }
}

// A valid level with one of its parts replaced by `value` (JSON text), or left out when empty.
std::string LevelWith(const std::string& key, const std::string& value) {
  // The smallest level the tests build on: a straight road of 300 units along z, one car, one bot
  // colour and the player. The template and material names must exist in the shipped assets, or
  // cases that expect one particular fault would also report these.
  auto level = nlohmann::json::parse(R"({
    "road": {"points": [[0, 0, 0], [0, 0, 300]]},
    "vehicleManager": {"carTemplates": ["car_sedan"]},
    "botManager": {"botTemplate": "bot", "botColors": ["bot_red"]},
    "player": {"template": "player"}})");
  // Erasing a key that is not there does nothing, so LevelWith("finish", "") and
  // LevelWith("music", "") are ways to get the plain valid level.
  if (value.empty()) {
    level.erase(key);
  } else {
    // The part is replaced whole, not merged, which is why cases that change only laneCount still
    // repeat carTemplates. A key the base level lacks, such as "deathZones", is added. The value
    // must itself be valid JSON, since parse throws otherwise.
    level[key] = nlohmann::json::parse(value);
  }
  // The text has been through the JSON library, so faults that the library rejects or folds away,
  // such as 1e400 or a key given twice, cannot be made with this helper and are written as raw
  // text in their cases.
  return level.dump();
}

// A valid level with its road replaced: a straight one `length` long, or the given points.
std::string LevelOnRoad(const std::string& road, const std::string& key = "",
                        const std::string& value = "") {
  // The first argument is the complete road object, not a bare list of points. The key here is a
  // JSON pointer with a leading slash, "/player", unlike the plain "player" that LevelWith takes.
  // Members the pointer names that do not exist yet, such as "/finish", are created.
  auto level = nlohmann::json::parse(LevelWith("road", road));
  if (!key.empty()) level[nlohmann::json::json_pointer(key)] = nlohmann::json::parse(value);
  return level.dump();
}

// Builds a road of n points one unit apart: n = 3 gives {"points": [[0,0,0],[0,0,1],[0,0,2]]}.
// With 10001 points the road is 10000 units long, under the 50000 length limit and the 100000
// coordinate limit, so the number of points is the one limit it breaks.
std::string ManyPoints(int n) {
  std::string points = "[";
  for (int i = 0; i < n; ++i) points += (i ? ",[0,0," : "[0,0,") + std::to_string(i) + "]";
  return R"({"points": )" + points + "]}";
}

// The shipped scene with `edit` applied.
std::string SceneWith(const std::function<void(nlohmann::json&)>& edit) {
  // This runs while the list of parameters is being built, before the body of any BrokenFileTest
  // case. If scene.json is missing or unreadable, parse throws there instead of failing a single
  // case.
  std::ifstream in(Assets() / "scene.json");
  auto scene = nlohmann::json::parse(in);
  // The edit works on the parsed copy in place, and the shipped file stays untouched.
  edit(scene);
  return scene.dump();
}

// Returns a reference into the given scene, so changes made through it end up in the text
// SceneWith writes. Adding or erasing objects afterwards can leave the reference dangling. When
// names repeat, the first match wins.
nlohmann::json& SceneObject(nlohmann::json& scene, const std::string& name) {
  for (auto& o : scene["objects"])
    if (o["name"] == name) return o;
  // Throwing makes a renamed object in the shipped scene show up at once; otherwise the edit would
  // go nowhere and the case would test an unbroken scene.
  throw std::runtime_error("no object " + name);
}

// One damaged file and the report it must cause. The optional second file is for faults that need
// two files, such as a cycle of templates including each other.
struct Broken {
  // Serves as the test's name suffix and as part of the temp folder's name. It must be unique
  // among the cases and hold only letters, digits and underscores, as GoogleTest requires of
  // parameter names.
  const char* what;
  const char* file;  // relative to a copy of the assets folder
  // The complete text of the file. When the name is that of a shipped file, such as
  // templates/player.json, this text takes its place in the copy.
  std::string json;
  // A JSON pointer compared for equality, so array indexes count. The empty string stands for the
  // document as a whole, as with text that does not parse or a missing top-level key.
  const char* path;
  // Only a part of the message has to match, so the wording around it may change freely.
  const char* message;
  const char* otherFile = nullptr;  // a second file written beside the first
  std::string otherJson = "";
};

class BrokenFileTest : public ::testing::TestWithParam<Broken> {};

// Each case plants its file in a private copy of the assets, loads the copy so that names can be
// resolved, validates the planted file again into a separate list, and searches that list for the
// expected report.
TEST_P(BrokenFileTest, IsReportedAtItsPath) {
  const Broken& b = GetParam();
  // The case name keeps the cases apart and the process id keeps apart test processes running at
  // the same time, as when a runner starts each case in its own process.
  fs::path dir = fs::temp_directory_path() /
                 (std::string("towline-broken-") + b.what + "-" + std::to_string(::getpid()));
  // A folder left by an interrupted run with the same process id would make the copy below throw,
  // because copying without an overwrite option refuses files that already exist.
  fs::remove_all(dir);
  fs::copy(Assets(), dir, fs::copy_options::recursive);
  fs::path file = dir / b.file;
  // Needed when a case names a folder the assets do not have, such as "elsewhere"; it does nothing
  // for a folder already there.
  fs::create_directories(file.parent_path());
  // Binary mode writes the bytes as given, including the NUL in nul_and_junk. The stream is a
  // temporary, so the file is flushed and closed at the semicolon, before the library reads it.
  std::ofstream(file, std::ios::binary) << b.json;
  if (b.otherFile) std::ofstream(dir / b.otherFile, std::ios::binary) << b.otherJson;
  auto lib = game::MakeLibrary();
  // Whatever the folder load reports goes into the first list and is ignored. The assertions look
  // only at the second, so a report must come from validating the file by itself.
  content::Problems context, problems;
  lib->LoadAssets(dir, context);  // the folder's other files, as `towline validate` does
  // This has to follow the load: suggestions such as "car_sedan" for "car_sedna", and the cycle
  // through fx_bump, depend on the library knowing the other files.
  lib->ValidateFile(file, problems);
  // The folder goes before the first assertion, because a failing ASSERT returns from the test at
  // once and would leave the copy behind.
  fs::remove_all(dir);
  ASSERT_FALSE(problems.empty()) << b.what;
  bool found = false;
  // One entry must match in file, path and message together; three entries matching one each do
  // not count. Further reports are allowed, since a single mistake may cause several.
  for (const auto& p : problems.list())
    found |= p.file == file.string() && p.path == b.path &&
             p.message.find(b.message) != std::string::npos;
  EXPECT_TRUE(found) << b.what << ":\n" << problems.ToString();
}

// Most cases damage one thing in an otherwise valid file, so that the expected report has one
// cause. Several values are picked to slip past a careless check: 4294967296 is 2^32, which
// becomes layer 0 when cut to 32 bits, and 18446744073709551615 becomes -1 as a signed number. In
// too_many_cars, 40000 units at a spacing of 5 make room for about 8000 places, over the limit of
// 5000. In wall_in_the_road, z goes from 100 to 140 while the height rises by 60.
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
               "/vehicleManager/minMaxSpawnCarDistance/0", "between 0 and 10000"},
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
        // Cars asleep beyond their wake distance must be out of the hook search's reach.
        Broken{"search_past_wake", "templates/player.json",
               R"({"components": [{"type": "PlayerController", "carSearchDistance": 400}]})",
               "/components/0/carSearchDistance", "between 0 and 250"},
        Broken{"unknown_component", "templates/player.json",
               R"({"components": [{"type": "PlayerControler"}]})", "/components/0/type",
               "did you mean \"PlayerController\""},
        Broken{"bad_layer", "templates/player.json", R"({"layer": "Groud"})", "/layer",
               "did you mean \"Ground\""},
        Broken{
            "bad_action", "scene.json",
            R"({"objects": [{"name": "B", "components": [{"type": "UIButton", "onClick": "System.Exit"}]}]})",
            "/objects/0/components/0/onClick", "unknown action"},
        Broken{
            "bad_setting", "scene.json",
            R"({"objects": [{"name": "T", "components": [{"type": "SettingToggle", "key": "Haptic"}]}]})",
            "/objects/0/components/0/key", "did you mean \"Haptics\""},
        Broken{"bad_material", "templates/player.json",
               R"({"components": [{"type": "Renderer", "material": "rood"}]})",
               "/components/0/material", "did you mean \"road\""},
        // Numbers the parser or a float cannot hold.
        Broken{"beyond_double", "levels/bad.json", R"({"road": {"points": [[0, 0, 1e400]]}})", "",
               "number out of range"},
        Broken{"nested_deep", "templates/player.json",
               "{\"x\": " + std::string(100000, '[') + std::string(100000, ']') + "}", "",
               "nests deeper than 64"},
        Broken{"beyond_float", "levels/bad.json",
               LevelOnRoad(R"({"points": [[0,0,0],[0,0,1e39]]})"), "/road/points/1/2",
               "finite number of at most"},
        Broken{"beyond_float_scale", "templates/player.json", R"({"scale": 1e39})", "/scale",
               "finite number"},
        Broken{"lane_count_wraps", "levels/bad.json",
               LevelWith("vehicleManager",
                         R"({"laneCount": 18446744073709551615, "carTemplates": ["car_sedan"]})"),
               "/vehicleManager/laneCount", "between 1 and 16, found 18446744073709551615"},
        Broken{"layer_wraps", "templates/player.json", R"({"layer": 4294967296})", "/layer",
               "between 0 and 31"},
        Broken{"curve_times", "templates/player.json",
               R"({"components": [{"type": "Hook", "curve": [[0, 0], [0, 1]]}]})",
               "/components/0/curve/1/0", "key times that increase"},
        Broken{"speed", "templates/car_sedan.json",
               R"({"components": [{"type": "Car", "speed": 1e30}]})", "/components/0/speed",
               "between -1000 and 1000"},
        // Templates that would spawn forever.
        Broken{"includes_itself", "templates/player.json",
               R"({"children": [{"name": "Again", "template": "player"}]})", "/children/0/template",
               "includes itself (player -> player)"},
        Broken{"include_cycle", "templates/player.json",
               R"({"children": [{"name": "B", "template": "fx_bump"}]})", "/children/0/template",
               "includes itself (player -> fx_bump -> player)", "templates/fx_bump.json",
               R"({"template": "player"})"},
        // Limits no real level comes near.
        Broken{"road_too_long", "levels/bad.json",
               LevelOnRoad(R"({"points": [[0,0,0],[0,0,60000]]})"), "/road/points",
               "at most 50000"},
        Broken{"far_coordinate", "levels/bad.json",
               LevelOnRoad(R"({"points": [[0,0,0],[0,0,200000]]})"), "/road/points/1",
               "at most 100000"},
        Broken{"too_many_points", "levels/bad.json", LevelOnRoad(ManyPoints(10001)), "/road/points",
               "at most 10000 points"},
        Broken{"car_spacing_typo", "levels/bad.json",
               LevelWith("vehicleManager",
                         R"({"minMaxSpawnCarDistance": [0.01, 1], "carTemplates": ["car_sedan"]})"),
               "/vehicleManager/minMaxSpawnCarDistance", "at least 5"},
        Broken{"too_many_cars", "levels/bad.json",
               LevelOnRoad(R"({"points": [[0,0,0],[0,0,40000]]})", "/vehicleManager",
                           R"({"minMaxSpawnCarDistance": [5, 5], "carTemplates": ["car_sedan"]})"),
               "/vehicleManager/minMaxSpawnCarDistance", "over 5000 cars"},
        Broken{"bot_count", "levels/bad.json",
               LevelWith("botManager",
                         R"({"botCount": 1000, "botTemplate": "bot", "botColors": ["bot_red"]})"),
               "/botManager/botCount", "between 0 and 100"},
        Broken{"road_width", "levels/bad.json",
               LevelWith("vehicleManager", R"({"roadWidth": 1e6, "carTemplates": ["car_sedan"]})"),
               "/vehicleManager/roadWidth", "between 1 and 200"},
        Broken{"player_distance", "levels/bad.json",
               LevelWith("player", R"({"template": "player", "distance": 1e6})"),
               "/player/distance", "between -10000 and 10000"},
        Broken{"zone_offset", "levels/bad.json",
               LevelWith("deathZones", R"([{"percent": 0.5, "offset": 1e7}])"),
               "/deathZones/0/offset", "between -10000 and 10000"},
        // Levels no rider can finish.
        Broken{"player_off_road", "levels/bad.json",
               LevelWith("player", R"({"template": "player", "offset": 15})"), "/player/offset",
               "off the road"},
        Broken{"player_off_the_end", "levels/bad.json",
               LevelWith("player", R"({"template": "player", "distance": -100})"),
               "/player/distance", "off the end of the road"},
        Broken{"gap_at_start", "levels/bad.json",
               LevelOnRoad(R"({"points": [[0,0,0],[0,0,300]], "gaps": [[0, 0.1]]})", "/player",
                           R"({"template": "player", "distance": 5})"),
               "/player/distance", "over a gap"},
        Broken{"no_road_left", "levels/bad.json",
               LevelOnRoad(R"({"points": [[0,0,0],[0,0,300]], "gaps": [[0, 0.5], [0.4, 1]]})"),
               "/road/gaps", "no road"},
        Broken{"death_zone_on_start", "levels/bad.json",
               LevelWith("deathZones", R"([{"percent": 0, "size": [40, 40, 60]}])"),
               "/deathZones/0", "covers the player's start"},
        Broken{"start_past_finish", "levels/bad.json",
               LevelOnRoad(R"({"points": [[0,0,0],[0,0,300]]})", "/player",
                           R"({"template": "player", "distance": 310})"),
               "/player/distance", "past the finish"},
        // The level's music.
        Broken{"music_key", "levels/bad.json", LevelWith("music", R"({"key": "H"})"), "/music/key",
               "expected a note name"},
        Broken{"music_key_flat_typo", "levels/bad.json", LevelWith("music", R"({"key": "Eflat"})"),
               "/music/key", "expected a note name"},
        Broken{"music_mode", "levels/bad.json", LevelWith("music", R"({"mode": "Minor"})"),
               "/music/mode", "expected \"major\" or \"minor\""},
        Broken{"music_tempo", "levels/bad.json", LevelWith("music", R"({"tempo": 1000})"),
               "/music/tempo", "between 60 and 200"},
        Broken{"music_unknown_key", "levels/bad.json", LevelWith("music", R"({"tempi": 120})"),
               "/music/tempi", "did you mean \"tempo\""},
        // The level's looks.
        Broken{"looks_not_object", "levels/bad.json", LevelWith("looks", R"([0.2, 0.4, 0.8])"),
               "/looks", "expected an object, found an array"},
        Broken{"looks_unknown_key", "levels/bad.json",
               LevelWith("looks", R"({"skyTip": [0, 0, 1]})"), "/looks/skyTip",
               "did you mean \"skyTop\""},
        Broken{"looks_colour_range", "levels/bad.json",
               LevelWith("looks", R"({"sea": [0, 0.4, 2]})"), "/looks/sea/2", "between 0 and 1"},
        Broken{"looks_colour_alpha", "levels/bad.json",
               LevelWith("looks", R"({"road": [0.3, 0.3, 0.3, 0.5]})"), "/looks/road",
               "looks take no alpha"},
        Broken{"looks_colour_type", "levels/bad.json", LevelWith("looks", R"({"skyTop": "blue"})"),
               "/looks/skyTop", "expected a colour [r, g, b]"},
        Broken{"looks_sun_below", "levels/bad.json", LevelWith("looks", R"({"sunHeight": -5})"),
               "/looks/sunHeight", "between 10 and 90"},
        Broken{"looks_bearing", "levels/bad.json", LevelWith("looks", R"({"sunBearing": 270})"),
               "/looks/sunBearing", "between -180 and 180"},
        // Names, kinds and free fields.
        Broken{"description_type", "levels/bad.json",
               LevelOnRoad(R"({"points": [[0,0,0],[0,0,300]]})", "/description", "5"),
               "/description", "expected a string"},
        Broken{"level_named_like_template", "levels/bot.json", LevelWith("finish", ""), "",
               "a template named \"bot\" exists"},
        Broken{"template_named_like_level", "templates/level01.json", R"({"name": "x"})", "",
               "a level named \"level01\" exists"},
        Broken{"level_without_road_elsewhere", "elsewhere/bad.json", LevelWith("road", ""), "",
               "missing required key \"road\""},
        // What a file is comes from its content, not its folder.
        Broken{"level_in_templates_folder", "templates/stray.json",
               LevelWith("player", R"({"template": "nobody"})"), "/player/template", "nobody"},
        // A level is no rider, bot or car.
        Broken{"level_as_player", "levels/bad.json",
               LevelWith("player", R"({"template": "level02"})"), "/player/template",
               "\"level02\" is a level"},
        Broken{"level_as_bot", "levels/bad.json",
               LevelWith("botManager", R"({"botTemplate": "level02", "botColors": ["bot_red"]})"),
               "/botManager/botTemplate", "\"level02\" is a level"},
        Broken{"level_as_car", "levels/bad.json",
               LevelWith("vehicleManager", R"({"carTemplates": ["car_sedan", "level02"]})"),
               "/vehicleManager/carTemplates/1", "\"level02\" is a level"},
        // Roads a rider cannot race on.
        Broken{"closed_road", "levels/bad.json",
               LevelOnRoad(R"({"points": [[0,0,0],[0,0,200],[100,0,200],[100,0,0],[0,0,0]]})"),
               "/road/points", "puts the finish line on the player's start"},
        Broken{"finish_back_at_start", "levels/bad.json",
               LevelOnRoad(R"({"points": [[0,0,0],[0,0,200],[100,0,200],[100,0,0],[5,0,0]]})",
                           "/finish", R"({"percent": 1})"),
               "/finish/percent", "puts the finish line on the player's start"},
        Broken{"vertical_road", "levels/bad.json",
               LevelOnRoad(R"({"points": [[0,0,0],[0,300,0]]})"), "/road/points/1",
               "expected a road along the ground"},
        Broken{"wall_in_the_road", "levels/bad.json",
               LevelOnRoad(R"({"points": [[0,0,0],[0,0,100],[0,60,140],[0,60,300]]})"),
               "/road/points/2", "climbs 60 units over 40"},
        // Damage that a lenient reader would take for a choice.
        Broken{"duplicate_key", "levels/bad.json",
               R"({"botManager": {"botCount": 100000, "botCount": 6}})", "/botManager/botCount",
               "given twice"},
        Broken{"nul_and_junk", "levels/bad.json",
               LevelWith("finish", "") + std::string(1, '\0') + "junk", "", "NUL byte"},
        Broken{"template_as_level", "scene.json", SceneWith([](nlohmann::json& s) {
                 // "bot" is a template that exists, so the name resolves and only its kind is
                 // wrong. The expected path has GameManager at index 0 and the replaced entry at
                 // index 1, so reordering the shipped scene's objects means changing the path too.
                 SceneObject(s, "GameManager")["components"][0]["levels"][1] = "bot";
               }),
               "/objects/0/components/0/levels/1", "is a template, not a level"},
        Broken{"scene_not_an_object", "scene.json", "[1]", "", "expected an object"},
        Broken{"no_race_manager", "scene.json",
               SceneWith([](nlohmann::json& s) { s["objects"].erase(0); }), "/objects",
               "no GameManager"},
        Broken{"no_screens", "scene.json", SceneWith([](nlohmann::json& s) {
                 auto& objects = s["objects"];
                 // The size is read again on each turn, so the loop stays within the array after
                 // the erase has shortened it.
                 for (std::size_t i = 0; i < objects.size(); ++i)
                   if (objects[i]["name"] == "UIManager") objects.erase(i);
               }),
               "/objects", "no UIManager"},
        Broken{"no_start_button", "scene.json", SceneWith([](nlohmann::json& s) {
                 // The panel named here is expected to resolve but to hold no start button, so the
                 // report is about the button and not about a bad reference. The 5 in the expected
                 // path is UIManager's place in the shipped scene and must follow it if objects
                 // are moved.
                 SceneObject(s, "UIManager")["components"][0]["menuPanel"] = "Canvas/PlayPanel";
               }),
               "/objects/5/components/0/menuPanel", "no button bound to \"UIManager.StartGame\""}),
    [](const auto& info) { return std::string(info.param.what); });

#ifndef __EMSCRIPTEN__  // pipes, devices and file size limits are the host system's
// Paths that are not files are refused at once, never read (a pipe or /dev/zero would never end)
// and never thrown out of the loader (a symbolic link loop).
TEST(ContentTest, PathsThatAreNotFilesAreRefusedUnread) {
  // Works on a private copy for the same reasons as BrokenFileTest, since the entries planted
  // below must not end up in the source tree.
  fs::path dir = fs::temp_directory_path() / ("towline-not-files-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::copy(Assets(), dir, fs::copy_options::recursive);
  // The target is relative and is looked up in the link's own folder, so the link points to itself
  // and following it can never reach a file.
  fs::create_symlink("loop.json", dir / "templates" / "loop.json");
  // The name ends like a level's, so a loader that picks files by extension alone would try to
  // read a directory.
  fs::create_directory(dir / "levels" / "folder.json");
  // Nothing ever writes to this pipe, so an ordinary blocking open for reading would hang the
  // test. The assertion stops early if the pipe cannot be made, as the case for it would then mean
  // nothing.
  ASSERT_EQ(mkfifo((dir / "levels" / "pipe.json").c_str(), 0644), 0);
  // One byte over the limit, so a file of exactly kMaxFileBytes is not what is tested. The content
  // is blank, yet the report must be about the size, not about invalid JSON.
  std::ofstream(dir / "templates" / "huge.json")
      << std::string(content::Library::kMaxFileBytes + 1, ' ');
  auto lib = game::MakeLibrary();
  content::Problems problems;
  // A single load meets all four entries, so refusing one must not stop the loader from going on
  // to the others.
  lib->LoadAssets(dir, problems);
  struct Case {
    fs::path file;
    const char* message;
  } cases[] = {{dir / "templates" / "loop.json", "symbolic link loop"},
               {dir / "levels" / "folder.json", "is a directory"},
               {dir / "levels" / "pipe.json", "not a regular file"},
               {dir / "templates" / "huge.json", "too large"}};
  // File and message must match within the same entry. The JSON path is not compared, since these
  // entries have no document to point into.
  for (const Case& c : cases) {
    bool found = false;
    for (const auto& p : problems.list())
      found |= p.file == c.file.string() && p.message.find(c.message) != std::string::npos;
    EXPECT_TRUE(found) << c.file << ":\n" << problems.ToString();
  }
  content::Problems one;
  // The same refusal is checked through the single-file route, with a path outside the assets
  // folder.
  lib->ValidateFile("/dev/zero", one);
  // Must stay an ASSERT: the next line indexes the first entry, which would be out of bounds in an
  // empty list.
  ASSERT_EQ(one.size(), 1u);
  EXPECT_NE(one.list()[0].message.find("not a regular file"), std::string::npos);
  // remove_all deletes a symbolic link itself without following it and does not open the pipe, so
  // the planted entries cannot trip the cleanup.
  fs::remove_all(dir);
}

#endif

// Spawns a shipped level in a running scene and checks that the parts described in its data became
// real objects, which validation alone does not show.
TEST(ContentTest, LevelBuildsRoadFinishDeathZonesAndRider) {
  auto lib = game::MakeLibrary();
  content::Problems problems;
  lib->LoadAssets(Assets(), problems);
  ASSERT_TRUE(problems.empty()) << problems.ToString();
  // Declared before the runtime so that it is destroyed after it; the runtime is given its
  // services.
  engine::RecordingServices rec;
  engine::Runtime rt(rec.services(), 1);
  // The spawning tests keep this order: install the library into the runtime, load the first
  // scene, then spawn the level into that scene.
  lib->Install(rt);
  rt.LoadFirstScene();
  // Levels are found by file name without the extension, through the same lookup as templates.
  // This is why a level and a template may not share a name.
  engine::GameObject& root = rt.scene().Spawn(*lib->FindTemplate("level01"));
  EXPECT_NE(root.FindChild("Road"), nullptr);
  EXPECT_EQ(rt.scene().FindWithTag("Finish")->name(), "Finish");
  // The count describes level01 as shipped, so giving that level another death zone means changing
  // the number here.
  EXPECT_EQ(rt.scene().FindAllWithTag("Death").size(), 1u);
  // The search starts at the level's root, so a rider standing elsewhere in the scene would not
  // satisfy it.
  EXPECT_NE(root.GetComponentInChildren<game::PlayerController>(), nullptr);
}

// Follows the music block from JSON text through ParseLevel to the component on the spawned level,
// with cases that leave out the whole block or single fields.
TEST(ContentTest, LevelMusicComesFromTheDataOrTheDefaults) {
  struct Case {
    const char* music;  // the level's "music" block, or "" for none
    // Counted in semitones up from C as 0: F# is 6 and Bb is 10. Cb lies one below C and wraps
    // round to 11 instead of becoming -1.
    int key;
    bool minor;
    float tempo;
  };
  // The cases leave out different fields, so each default is checked separately: a block with only
  // "Bb" must still give minor and the default tempo, and one with "Cb" and 60 must still give
  // minor.
  for (const Case& c :
       {Case{"", game::LevelMusic::kDefaultKey, true, game::LevelMusic::kDefaultTempo},
        Case{R"({"key": "F#", "mode": "major", "tempo": 140})", 6, false, 140},
        Case{R"({"key": "Bb"})", 10, true, game::LevelMusic::kDefaultTempo},
        Case{R"({"key": "Cb", "tempo": 60})", 11, true, 60}}) {
    auto lib = game::MakeLibrary();
    content::Problems problems;
    lib->LoadAssets(Assets(), problems);
    // The path is only a label for reports; no such file is written, because the level is parsed
    // straight from memory.
    content::FileContext ctx{"levels/tune.json", &problems};
    // The scope holds plain pointers to the context and the library, and the context one to the
    // problem list. All of them must stay alive until ParseLevel returns.
    content::ParseScope scope;
    scope.ctx = &ctx;
    scope.library = lib.get();
    auto level =
        game::ParseLevel(nlohmann::json::parse(LevelWith("music", c.music)), "tune", scope);
    // Parsing yields something empty on failure, and the spawn below dereferences it, so the test
    // has to stop here.
    ASSERT_TRUE(level) << c.music << problems.ToString();
    engine::RecordingServices rec;
    engine::Runtime rt(rec.services(), 1);
    lib->Install(rt);
    rt.LoadFirstScene();
    // The component is expected on the level's root itself, not on a child.
    auto* tune = rt.scene().Spawn(*level).GetComponent<game::LevelMusic>();
    ASSERT_NE(tune, nullptr);
    EXPECT_EQ(tune->key, c.key) << c.music;
    EXPECT_EQ(tune->minor, c.minor) << c.music;
    // Exact comparison is fine here, because 60 and 140 are held exactly by a float.
    EXPECT_EQ(tune->tempo, c.tempo) << c.music;
  }
}

// The level root carries the road's gaps and the stretch of road each extra death zone spans,
// in percent, for the hints that teach them.
TEST(ContentTest, TheLevelRootKnowsWhereItsGapsAndDeathZonesAre) {
  auto lib = game::MakeLibrary();
  content::Problems problems;
  lib->LoadAssets(Assets(), problems);
  content::FileContext ctx{"levels/hazards.json", &problems};
  content::ParseScope scope;
  scope.ctx = &ctx;
  scope.library = lib.get();
  // The gap goes into the road object, while the death zones are a new top-level list that the
  // JSON pointer adds.
  auto doc = nlohmann::json::parse(
      LevelOnRoad(R"({"points": [[0, 0, 0], [0, 0, 300]], "gaps": [[0.5, 0.52]]})", "/deathZones",
                  R"([{"percent": 0.8, "offset": 3, "size": [4, 4, 30]}])"));
  auto level = game::ParseLevel(doc, "hazards", scope);
  ASSERT_TRUE(level) << problems.ToString();
  engine::RecordingServices rec;
  engine::Runtime rt(rec.services(), 1);
  lib->Install(rt);
  rt.LoadFirstScene();
  auto* hazards = rt.scene().Spawn(*level).GetComponent<game::RoadHazards>();
  ASSERT_NE(hazards, nullptr);
  // The size is asserted before indexing. Each gap is a pair of fractions of the road's length
  // from 0 to 1, with x the start and y the end.
  ASSERT_EQ(hazards->gaps.size(), 1u);
  EXPECT_FLOAT_EQ(hazards->gaps[0].x, 0.5f);
  EXPECT_FLOAT_EQ(hazards->gaps[0].y, 0.52f);
  ASSERT_EQ(hazards->deathZones.size(), 1u);  // 30 units of a 300-unit road about 0.8
  // The third size, 30, lies along the road: 30 / 300 is 0.1, half of it on either side of 0.8,
  // giving 0.75 to 0.85. The offset of 3 does not shift the stretch. The tolerance allows for
  // rounding in that arithmetic.
  EXPECT_NEAR(hazards->deathZones[0].x, 0.75f, 1e-4f);
  EXPECT_NEAR(hazards->deathZones[0].y, 0.85f, 1e-4f);
}

// A level's looks come from its data; a level that says nothing keeps the default look, and
// the road keeps its material's tint unless the looks give one.
TEST(ContentTest, LevelLooksComeFromTheDataOrTheDefaults) {
  struct Case {
    const char* looks;  // the level's "looks" block, or "" for none
    game::Looks expected;
  };
  // A default-constructed Looks is the reference for the default look, so changing a default in
  // the struct needs no change here.
  game::Looks defaults;
  // Starting from the defaults means that the compared fields the third case does not mention,
  // skyTop and sea, must come through unchanged.
  game::Looks dusk = defaults;
  dusk.skyHorizon = {1, 0.7f, 0.5f};
  // Unlike the other colours this one is optional; assigning a value marks the road as tinted by
  // the level, while an empty one leaves the material's tint in place.
  dusk.road = engine::Vec3(0.4f, 0.38f, 0.36f);
  dusk.sunHeight = 30;
  // A missing block and an empty object are separate inputs to the parser, and both must give the
  // defaults.
  for (const Case& c :
       {Case{"", defaults}, Case{"{}", defaults},
        Case{R"({"skyHorizon": [1, 0.7, 0.5], "road": [0.4, 0.38, 0.36], "sunHeight": 30})",
             dusk}}) {
    auto lib = game::MakeLibrary();
    content::Problems problems;
    lib->LoadAssets(Assets(), problems);
    content::FileContext ctx{"levels/look.json", &problems};
    content::ParseScope scope;
    scope.ctx = &ctx;
    scope.library = lib.get();
    auto level =
        game::ParseLevel(nlohmann::json::parse(LevelWith("looks", c.looks)), "look", scope);
    ASSERT_TRUE(level) << c.looks << problems.ToString();
    engine::RecordingServices rec;
    engine::Runtime rt(rec.services(), 1);
    lib->Install(rt);
    rt.LoadFirstScene();
    auto* looks = rt.scene().Spawn(*level).GetComponent<game::LevelLooks>();
    ASSERT_NE(looks, nullptr);
    const game::Looks& l = looks->looks;
    // The colours are compared exactly, so the parser must turn 0.7 in the JSON into the same
    // float as the literal 0.7f.
    EXPECT_EQ(l.skyTop, c.expected.skyTop) << c.looks;
    EXPECT_EQ(l.skyHorizon, c.expected.skyHorizon) << c.looks;
    EXPECT_EQ(l.sea, c.expected.sea) << c.looks;
    // Whether a tint is present is checked first and the values only when both sides have one,
    // because dereferencing an empty optional is undefined behaviour.
    EXPECT_EQ(l.road.has_value(), c.expected.road.has_value()) << c.looks;
    if (l.road && c.expected.road) {
      EXPECT_EQ(*l.road, *c.expected.road) << c.looks;
    }
    EXPECT_EQ(l.sunHeight, c.expected.sunHeight) << c.looks;
    // The direction must have length 1 for the default sun height as well as for 30; the small
    // tolerance covers float rounding.
    EXPECT_NEAR(glm::length(l.SunDirection()), 1, 1e-5f);
  }
}

// Levels played one after the other never share a palette: the sky or the sea of each differs
// plainly from the level's before it.
TEST(ContentTest, NeighbouringShippedLevelsLookDifferent) {
  auto lib = game::MakeLibrary();
  content::Problems problems;
  lib->LoadAssets(Assets(), problems);
  ASSERT_TRUE(problems.empty()) << problems.ToString();
  std::vector<game::Looks> looks;
  for (int i = 1; i <= 10; ++i) {
    // Pads to two digits: 9 gives "level09" and 10 gives "level10".
    std::string name = (i < 10 ? "level0" : "level") + std::to_string(i);
    // Each level gets its own runtime, so no earlier level is still in the scene, while the one
    // loaded library is installed into each of them.
    engine::RecordingServices rec;
    engine::Runtime rt(rec.services(), 1);
    lib->Install(rt);
    rt.LoadFirstScene();
    auto* l = rt.scene().Spawn(*lib->FindTemplate(name)).GetComponent<game::LevelLooks>();
    ASSERT_NE(l, nullptr) << name;
    // The looks are copied out because the component dies with this turn's runtime.
    looks.push_back(l->looks);
  }
  // Starting at 1 gives nine pairs, from levels 1 and 2 to levels 9 and 10. The last level is not
  // compared with the first.
  for (std::size_t i = 1; i < looks.size(); ++i) {
    const game::Looks &a = looks[i - 1], &b = looks[i];
    // Taking the largest of the three distances means that one clearly different colour is enough.
    // The road's tint and the sun do not count.
    float apart =
        std::max({glm::distance(a.skyTop, b.skyTop), glm::distance(a.skyHorizon, b.skyHorizon),
                  glm::distance(a.sea, b.sea)});
    // The distance is measured in RGB space: a shift of 0.1 in all three channels of one colour
    // gives about 0.173 and passes, while 0.08 gives about 0.139 and fails. Index i - 1 holds
    // level i, hence the numbers in the message.
    EXPECT_GT(apart, 0.15f) << "level " << i << " and level " << i + 1 << " look alike";
  }
}

}  // namespace
