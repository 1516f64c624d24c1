// `towline play` as a person starts it, in a window under Xvfb: the autopilot's race ends at
// the game-over panel, the process prints the race and exits 0, and its recording replays in
// `towline sim` to the same JSON.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

struct Output {
  int code;
  std::string out;
};

Output Shell(const std::string& cmd) {
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 4096> buf{};
  while (p && fgets(buf.data(), buf.size(), p)) out += buf.data();
  int status = p ? pclose(p) : -1;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

Output Towline(const std::string& args) {
  return Shell(std::string(TOWLINE_BINARY) + " " + args);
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

// A recording made in a window is written whole or not at all: a write that fails is a
// failure with a message and the old recording stays; a closed terminal (SIGHUP) ends the game
// as a kill does, the recording kept.
TEST(PlayTest, AWindowsRecordingIsKeptWholeOrNotAtAll) {
  // Its own folder: other checkouts run this test at the same time.
  fs::path dir = fs::temp_directory_path() / ("towline-play-record-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string prefs = (dir / "prefs.json").string(), rec = (dir / "race.json").string();
  std::string play = std::string(TOWLINE_BINARY) + " play --autopilot --level 0 --seed 5 --prefs " +
                     prefs + " --record " + rec;
  {
    std::ofstream(rec) << "the old recording";
    // A file size limit fails the write the way a full disk does.
    Output capped = Shell("(trap '' XFSZ; ulimit -f 4; exec " + play + " --quit-after-race) 2>&1");
    EXPECT_EQ(capped.code, 1) << capped.out;
    EXPECT_NE(capped.out.find("--record: cannot write"), std::string::npos) << capped.out;
    std::ifstream in(rec);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the old recording");
  }
  {
    fs::remove(rec);
    // Hung up once the race has started (the analytics line says so).
    std::string analytics = (dir / "analytics.jsonl").string();
    fs::remove(analytics);
    Output hung =
        Shell(play + " >/dev/null 2>&1 & pid=$!; " + "for i in $(seq 600); do [ -s " + analytics +
              " ] && break; sleep 0.1; done; kill -HUP $pid; wait $pid; echo $?");
    EXPECT_EQ(hung.out, "0\n") << hung.out;
    Output replayed = Towline("sim --input " + rec);
    EXPECT_EQ(replayed.code, 0) << replayed.out;
  }
  fs::remove_all(dir);
}

}  // namespace
