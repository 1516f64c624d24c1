// `towline play` as a person starts it, in a window under Xvfb: the autopilot's race ends at
// the game-over panel, the process prints the race and exits 0, and its recording replays in
// `towline sim` to the same JSON.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

struct Output {
  int code;
  std::string out;
};

Output Towline(const std::string& args) {
  std::string cmd = std::string(TOWLINE_BINARY) + " " + args;
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 4096> buf{};
  while (p && fgets(buf.data(), buf.size(), p)) out += buf.data();
  int status = p ? pclose(p) : -1;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(PlayTest, AWindowRaceEndsAtTheGameOverPanelAndReplaysInTheSimulator) {
  fs::path dir = fs::temp_directory_path() / "towline-play-test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string prefs = (dir / "prefs.json").string(), rec = (dir / "race.json").string();
  Output played = Towline("play --autopilot --quit-after-race --level 0 --seed 11 --prefs " +
                          prefs + " --record " + rec);
  ASSERT_EQ(played.code, 0) << played.out;
  nlohmann::json race = nlohmann::json::parse(played.out);
  EXPECT_NE(race["result"], "none");
  EXPECT_EQ(race["level"], 0);
  Output replayed = Towline("sim --input " + rec);
  ASSERT_EQ(replayed.code, 0) << replayed.out;
  EXPECT_EQ(nlohmann::json::parse(replayed.out), race);
  fs::remove_all(dir);
}

}  // namespace
