// The settings panel on the shipped scene, driven through the pointer as a player would: it
// opens from the menu, flips its switches into the preference file, and leaves the start button
// and the saved level alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>
#include <functional>
#include <string>
#include <vector>

#include "engine/file_services.h"
#include "engine/game_object.h"
#include "engine/runtime.h"
#include "engine/ui_input.h"
#include "game/data/game_content.h"
#include "game/race/settings.h"
#include "platform/headless/game_host.h"

namespace {

namespace fs = std::filesystem;

struct PrefsFile {
  // Each test runs in a process of its own, beside the others: its own folder (the test's name:
  // under node every process is number 42).
  fs::path path = fs::temp_directory_path() /
                  ("towline-settings-test-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                   "-" + std::to_string(::getpid())) /
                  "prefs.json";
  explicit PrefsFile(const std::string& contents = "") {
    fs::remove_all(path.parent_path());
    fs::create_directories(path.parent_path());
    if (!contents.empty()) std::ofstream(path) << contents;
  }
  ~PrefsFile() { fs::remove_all(path.parent_path()); }
  std::string Read() const {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// A game on the shipped scene with its preferences in `prefs`.
struct Game {
  engine::FilePreferences prefs;
  std::unique_ptr<headless::GameHost> host;
  explicit Game(const fs::path& file) : prefs(file) {
    headless::HostOptions o;
    o.assetsDir = fs::path(TOWLINE_SOURCE_DIR) / "assets";
    o.preferences = &prefs;
    content::Problems problems;
    host = headless::GameHost::Create(o, problems);
    EXPECT_TRUE(problems.empty()) << problems.ToString();
    host->Frame();
  }
  // The named object under the canvas, shown or not.
  engine::GameObject* Find(const std::string& name) {
    std::function<engine::GameObject*(engine::GameObject&)> walk = [&](engine::GameObject& o) {
      if (o.name() == name) return &o;
      for (engine::Transform* child : o.transform().children())
        if (engine::GameObject* found = walk(child->gameObject())) return found;
      return static_cast<engine::GameObject*>(nullptr);
    };
    engine::GameObject* canvas = host->scene().Find("Canvas");
    return canvas ? walk(*canvas) : nullptr;
  }
  // Taps the centre of the named button through the pointer, as a finger would.
  void Tap(const std::string& button) {
    engine::GameObject* o = Find(button);
    ASSERT_NE(o, nullptr) << button;
    auto* b = o->GetComponent<engine::UIButton>();
    ASSERT_NE(b, nullptr) << button;
    engine::Input& input = host->runtime().input();
    auto r = engine::ScreenRectOf(*b, input.screenWidth(), input.screenHeight());
    input.PointerDown(r.centre.x, r.centre.y);
    host->Frame();
    input.PointerUp(r.centre.x, r.centre.y);
    host->Frame();
  }
  std::string Label(const std::string& button) {
    auto* text = Find(button)->GetComponentInChildren<engine::UIText>(true);
    return text ? text->text : "";
  }
  bool Shown(const std::string& name) { return Find(name) && Find(name)->activeInHierarchy(); }
};

TEST(SettingsTest, PanelOpensFromTheMenuFlipsSwitchesAndGoesBack) {
  PrefsFile file;
  Game game(file.path);
  EXPECT_TRUE(game.Shown("StartButton"));
  EXPECT_FALSE(game.Shown("SettingsPanel"));

  game.Tap("SettingsButton");
  EXPECT_TRUE(game.Shown("SettingsPanel"));
  EXPECT_FALSE(game.Shown("MenuPanel"));
  EXPECT_EQ(game.Label("HapticsToggle"), "HAPTICS ON");
  EXPECT_EQ(game.Label("FrameTimeToggle"), "FRAME TIME OFF");

  game.Tap("HapticsToggle");
  game.Tap("FrameTimeToggle");
  EXPECT_EQ(game.Label("HapticsToggle"), "HAPTICS OFF");
  EXPECT_EQ(game.Label("FrameTimeToggle"), "FRAME TIME ON");
  auto shade = [&](const std::string& name) {
    return game.Find(name)->GetComponent<engine::UIButton>()->color;
  };
  EXPECT_LT(shade("HapticsToggle").b, shade("FrameTimeToggle").b) << "an off switch is dimmed";
  EXPECT_FALSE(game::SettingOn(&game.prefs, game::kHapticsSetting));
  EXPECT_TRUE(game::SettingOn(&game.prefs, game::kFrameTimeSetting));
  game.Tap("HapticsToggle");
  EXPECT_EQ(game.Label("HapticsToggle"), "HAPTICS ON");

  game.Tap("BackButton");
  EXPECT_TRUE(game.Shown("MenuPanel"));
  EXPECT_FALSE(game.Shown("SettingsPanel"));
  EXPECT_EQ(game.host->phase(), headless::Phase::Menu);
  // The start button still starts the race, and the session's tap finds it among the menu's
  // buttons.
  EXPECT_TRUE(game.host->TapButton("UIManager.StartGame"));
  EXPECT_EQ(game.host->phase(), headless::Phase::Race);
}

TEST(SettingsTest, SwitchesSurviveARestartAndAnOldFileKeepsItsLevel) {
  // A file written before the settings existed: progress only.
  PrefsFile file(R"({"Level": 3})");
  {
    Game game(file.path);
    EXPECT_EQ(game.Label("LevelLabel"), "LEVEL 4");
    game.Tap("SettingsButton");
    EXPECT_EQ(game.Label("HapticsToggle"), "HAPTICS ON");
    game.Tap("HapticsToggle");
    // The music switch sits beside the sound switch and is kept beside it.
    EXPECT_EQ(game.Label("MusicToggle"), "MUSIC ON");
    game.Tap("MusicToggle");
    EXPECT_EQ(game.Label("SoundToggle"), "SOUND ON");
  }
  EXPECT_EQ(nlohmann::json::parse(file.Read()),
            nlohmann::json::parse(R"({"Level": 3, "Haptics": 0, "Music": 0})"));
  Game again(file.path);
  EXPECT_EQ(again.Label("LevelLabel"), "LEVEL 4");
  again.Tap("SettingsButton");
  EXPECT_EQ(again.Label("HapticsToggle"), "HAPTICS OFF");
  EXPECT_EQ(again.Label("FrameTimeToggle"), "FRAME TIME OFF");
  EXPECT_EQ(again.Label("MusicToggle"), "MUSIC OFF");
  EXPECT_FALSE(game::SettingOn(&again.prefs, game::kMusicSetting));
  EXPECT_TRUE(game::SettingOn(&again.prefs, game::kSoundSetting));
}

TEST(SettingsTest, StoredValuesReadAsSwitches) {
  engine::MemoryPreferences prefs;
  EXPECT_TRUE(game::SettingOn(&prefs, game::kHapticsSetting));
  EXPECT_FALSE(game::SettingOn(&prefs, game::kFrameTimeSetting));
  EXPECT_TRUE(game::SettingOn(nullptr, game::kHapticsSetting));
  prefs.SetInt("Haptics", 0);
  prefs.SetInt("FrameTime", 7);  // any non-zero value is on
  EXPECT_FALSE(game::SettingOn(&prefs, game::kHapticsSetting));
  EXPECT_TRUE(game::SettingOn(&prefs, game::kFrameTimeSetting));
}

// The README's list of the save's keys is what a player edits by hand: every key the game
// keeps is in it.
TEST(SettingsTest, TheReadmeListsEveryKeyOfTheSave) {
  std::ifstream in(fs::path(TOWLINE_SOURCE_DIR) / "README.md");
  std::string readme(std::istreambuf_iterator<char>(in), {});
  std::size_t from = readme.find("Saved progress is one file");
  ASSERT_NE(from, std::string::npos);
  std::string section = readme.substr(from, readme.find("\n\n", from) - from);
  std::vector<std::string> keys = {"Level"};
  for (const game::SettingInfo& s : game::KnownSettings()) keys.emplace_back(s.key);
  for (const std::string& key : keys)
    EXPECT_NE(section.find("`\"" + key + "\"`"), std::string::npos) << key << " is not listed";
}

}  // namespace
