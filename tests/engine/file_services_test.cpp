#include "engine/file_services.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() /
           ("towline-test-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(path / name, std::ios::binary) << text;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(path / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST(FilePreferencesTest, MissingFileReadsAsAbsentAndIsWrittenOnSet) {
  TempDir dir;
  engine::FilePreferences prefs(dir.path / "sub" / "prefs.json");
  EXPECT_FALSE(prefs.GetInt("Level"));
  EXPECT_TRUE(prefs.loadProblem().empty());
  prefs.SetInt("Level", 4);
  engine::FilePreferences again(dir.path / "sub" / "prefs.json");
  EXPECT_EQ(again.GetInt("Level"), 4);
  EXPECT_FALSE(fs::exists(dir.path / "sub" / "prefs.json.tmp"));
}

TEST(FilePreferencesTest, CorruptFilesReadAsAbsentAndAreReplacedWhole) {
  const char* corrupt[] = {"", "{", "not json", "[1, 2]", "{\"Level\": \"three\"}",
                           "{\"Level\": 1.5}", "{\"Level\": 99999999999}", "\xff\xfe"};
  for (const char* text : corrupt) {
    TempDir dir;
    dir.Write("prefs.json", text);
    engine::FilePreferences prefs(dir.path / "prefs.json");
    EXPECT_FALSE(prefs.GetInt("Level")) << text;
    EXPECT_FALSE(prefs.loadProblem().empty()) << text;
    EXPECT_NE(prefs.loadProblem().find("prefs.json"), std::string::npos);
    prefs.SetInt("Level", 1);
    EXPECT_EQ(engine::FilePreferences(dir.path / "prefs.json").GetInt("Level"), 1) << text;
  }
}

TEST(FileAnalyticsTest, AppendsOneJsonLinePerReport) {
  TempDir dir;
  double now = 1.5;
  engine::FileAnalytics a(dir.path / "analytics.jsonl", [&] { return now; });
  a.GameStarted("3");
  now = 42;
  a.GameFinished(true, 0);
  EXPECT_EQ(dir.Read("analytics.jsonl"),
            "{\"event\":\"game_started\",\"level\":\"3\",\"time\":1.5}\n"
            "{\"event\":\"game_finished\",\"score\":0,\"time\":42.0,\"win\":true}\n");
}

}  // namespace
