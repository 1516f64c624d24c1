// The towline command line: exit codes, validation messages, the inspect layout.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

// What one run of the command left behind: code is -1 if it could not be started or did not exit
// normally, and out holds standard output and standard error mixed together.
struct Output {
  int code;
  std::string out;
};

// `env` runs the command with a changed environment ("-u DISPLAY").
Output Towline(const std::string& args, const std::string& env = "") {
  std::string cmd =
      (env.empty() ? "" : "env " + env + " ") + std::string(TOWLINE_BINARY) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 4096> buf{};
  while (p && fgets(buf.data(), buf.size(), p)) out += buf.data();
  // pclose returns a wait status, not the exit code, so it has to be unpacked. The -1 used when
  // popen fails does not read as a normal exit and ends up as code -1.
  int status = p ? pclose(p) : -1;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string Asset(const std::string& rel) {
  return std::string(TOWLINE_SOURCE_DIR) + "/assets/" + rel;
}

// Valid files must pass without a word. The broken one must exit with 1 and name the file, the
// path inside the JSON and what was expected there.
TEST(CliTest, ValidateAcceptsTheShippedFilesAndReportsABrokenOne) {
  Output ok = Towline("validate " + Asset("levels/level01.json") + " " + Asset("scene.json") + " " +
                      Asset("templates/player.json"));
  EXPECT_EQ(ok.code, 0) << ok.out;
  EXPECT_TRUE(ok.out.empty()) << ok.out;

  auto dir = std::filesystem::temp_directory_path() / "towline-cli-levels";
  std::filesystem::create_directories(dir);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the command reads it.
  std::ofstream(dir / "bad.json") << R"({"road": {"points": [[0,0,0],[0,0,100]]},
    "vehicleManager": {"laneCount": "two", "carTemplates": ["car_sedan"]},
    "botManager": {"botTemplate": "bot", "botColors": ["bot_red"]}, "player": {"template": "player"}})";
  Output bad = Towline("validate " + (dir / "bad.json").string());
  std::filesystem::remove_all(dir);
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.out.find("bad.json: /vehicleManager/laneCount: expected a whole number"),
            std::string::npos)
      << bad.out;
}

// Code 2 is for a command line that is refused as such: an unknown command, a negative duration, a
// malformed size, or options that exclude each other. A bad file or a level that does not exist
// gives 1 instead, as the other tests check.
TEST(CliTest, UsageErrorsExitWithTwo) {
  EXPECT_EQ(Towline("sim --seconds -3").code, 2);
  EXPECT_EQ(Towline("sim --autopilot --input x.json").code, 2);
  EXPECT_EQ(Towline("frobnicate").code, 2);
  EXPECT_EQ(Towline("sim --autopilot --skill pro").code, 2);
  EXPECT_EQ(Towline("sim --skill casual").code, 2);
  EXPECT_EQ(Towline("inspect").code, 2);
  EXPECT_EQ(Towline("play --size 540by960").code, 2);
  EXPECT_EQ(Towline("play --level 0 --level-file x.json").code, 2);
}

// SDL's display probe leaves allocations inside the system's libraries (D-Bus, X11): the leak
// check names them through the window tests' suppressions.
std::string WindowLeakRules() {
  // Handed to Towline as one more NAME=value pair for env. Turning print_suppressions off keeps
  // the list of matched rules out of the captured output.
  return std::string("LSAN_OPTIONS=suppressions=") + TOWLINE_SOURCE_DIR +
         "/tests/platform/lsan_gl.supp:print_suppressions=0";
}

TEST(CliTest, PlayWithoutADisplaySaysSoAndRacesHeadless) {
  auto dir = std::filesystem::temp_directory_path() / "towline-cli-nodisplay";
  std::filesystem::create_directories(dir);
  Output o = Towline("play --level 0 --seed 2 --prefs " + (dir / "prefs.json").string(),
                     "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
  EXPECT_EQ(o.code, 0) << o.out;
  // rfind with position 0 can match only at the very start, so this checks that the output begins
  // with the text.
  EXPECT_EQ(o.out.rfind("No window here (no display", 0), 0u) << o.out;
  EXPECT_NE(o.out.find("Result: "), std::string::npos) << o.out;
  // A display that does not answer is no display either (not a window nobody can see).
  Output gone = Towline("play --level 0 --seed 2 --json --prefs " + (dir / "prefs.json").string(),
                        "-u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:737 " + WindowLeakRules());
  std::filesystem::remove_all(dir);
  EXPECT_EQ(gone.code, 0) << gone.out;
  EXPECT_EQ(gone.out.rfind("No window here (no display: DISPLAY=:737 cannot be opened)", 0), 0u)
      << gone.out;
}

TEST(CliTest, InspectPrintsTheLayoutAndTheBotsAfterTheStart) {
  Output o = Towline("inspect --level-file " + Asset("levels/level03.json") + " --seed 1 --start");
  // Stops the test here on failure, since the output would hardly parse. Standard error is
  // captured too, so a stray warning would also break the parsing.
  ASSERT_EQ(o.code, 0) << o.out;
  auto j = nlohmann::json::parse(o.out);
  EXPECT_EQ(j["laneCount"], 3);
  EXPECT_EQ(j["lanes"].size(), 3u);
  EXPECT_EQ(j["roadTexture"], 2);
  // Asserted because the next line reads the first car, and the loop below would pass without
  // checking anything if there were none.
  ASSERT_FALSE(j["cars"].empty());
  EXPECT_EQ(j["cars"][0]["percent"], 0.0);
  for (const auto& car : j["cars"]) {
    // Lanes count from 0, so three lanes allow 0, 1 and 2.
    EXPECT_GE(car["lane"].get<int>(), 0);
    EXPECT_LT(car["lane"].get<int>(), 3);
  }
  ASSERT_FALSE(j["bots"].empty());
  for (std::size_t i = 0; i < j["bots"].size(); ++i) EXPECT_GE(j["bots"][i]["color"].get<int>(), 0);
  // The same seed lays the same road out again.
  EXPECT_EQ(
      Towline("inspect --level-file " + Asset("levels/level03.json") + " --seed 1 --start").out,
      o.out);
}

TEST(CliTest, SimPrintsTheRaceAsJson) {
  Output o = Towline("sim --level 0 --seed 2 --seconds 5");
  ASSERT_EQ(o.code, 0) << o.out;
  auto j = nlohmann::json::parse(o.out);
  for (const char* key : {"result", "place", "frames", "seconds", "level", "storedLevel",
                          "roadLength", "cars", "bots", "standings", "events"})
    EXPECT_TRUE(j.contains(key)) << key;
  // Five seconds end the run before the race is decided, so no result is expected yet.
  EXPECT_EQ(j["result"], "none");
  // 99 is a well-formed number, so this is a failure to run (1), not a usage error (2).
  EXPECT_EQ(Towline("sim --level 99").code, 1);
}

}  // namespace
