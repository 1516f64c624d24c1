#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct PlayOptions {
  std::optional<int> level;
  std::optional<std::string> levelFile;
  std::optional<std::string> prefsFile;
  std::optional<std::uint64_t> seed;
  bool json = false;
  std::string skill = "expert";
  std::optional<std::string> size;  // "WxH", window points
  bool fullscreen = false;
  bool autopilot = false;
  bool quitAfterRace = false;
  std::optional<std::string> recordFile;
  bool frameTimes = false;
  bool headless = false;               // no window even where there is a display
  std::vector<std::string> arguments;  // the command line as given, for the window program
};

struct SimOptions {
  std::optional<int> level;
  std::optional<std::string> levelFile;
  std::uint64_t seed = 1;
  bool autopilot = false;
  std::string skill = "expert";
  std::optional<std::string> inputFile;
  float seconds = 300;
  std::optional<std::string> prefsFile;
  std::optional<std::string> recordFile;
  std::optional<std::string> audioFile;      // the race's soundtrack as a WAV file
  std::optional<std::string> audioStemsDir;  // music.wav and effects.wav alone, in this folder
  int races = 1;
  bool timeline = false;  // each race's riders once a second
};

struct InspectOptions {
  std::optional<int> level;
  std::optional<std::string> levelFile;
  std::uint64_t seed = 1;
  bool start = false;
};

// Where `play` keeps the player's progress without --prefs.
std::filesystem::path DefaultPrefsFile();

// Exit codes: 0 success, 1 invalid input (message on stderr), 2 usage.
int RunPlay(const PlayOptions& o);
int RunSim(const SimOptions& o);
int RunInspect(const InspectOptions& o);
struct ValidateOptions {
  std::vector<std::string> files;
  std::optional<std::string> kind;       // "level", "template", "scene" or "materials"
  std::optional<std::string> assetsDir;  // checked against these assets (the game's without)
};
int RunValidate(const ValidateOptions& o);
// Prints each WAV file's loudness (LUFS), true peak (dBFS) and longest quiet stretch as JSON.
int RunLoudness(const std::vector<std::string>& files);

}  // namespace app
