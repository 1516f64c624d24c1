/*
 * Runs the program's commands from options that are already parsed, and returns the process exit
 * code. Simulated and windowless races fill a SessionOptions and hand it to headless::RunSession,
 * while inspection builds a runtime of its own and reads the scene directly. Results go to
 * standard output and problems to standard error, so the JSON can be piped on. Content problems
 * are gathered in a Problems list that is looked at after the loading or running step, before its
 * result is used.
 */
#include "app/commands.h"
#include "app/cli_values.h"
#include "app/shot.h"
#include "app/window_play.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include <nlohmann/json.hpp>

#include "audio/loudness.h"
#include "audio/soundtrack.h"
#include "audio/wav.h"
#include "audio/wav_reader.h"
#include "engine/file_services.h"
#include "engine/game_object.h"
#include "engine/runtime.h"
#include "game/bots/ai.h"
#include "game/bots/bot_manager.h"
#include "game/data/game_content.h"
#include "game/race/game_manager.h"
#include "game/race/screens.h"
#include "game/race/settings.h"
#include "game/traffic/car.h"
#include "game/traffic/vehicle_manager.h"
#include "platform/headless/session.h"
#include "spline/follower.h"

namespace app {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Returns the failure code itself, so a caller can print and leave in one statement.
int Report(const content::Problems& problems) {
  for (const auto& p : problems.list()) std::cerr << p.ToString() << "\n";
  return 1;
}

fs::path UserDataDir() {
  // A variable that is set but empty counts as unset. Without either variable the folder is
  // relative to the current directory.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "towline";
  if (const char* home = std::getenv("HOME"); home && *home)
    return fs::path(home) / ".local" / "share" / "towline";
  return fs::path(".towline");
}

}  // namespace

fs::path DefaultPrefsFile() {
  return UserDataDir() / "prefs.json";
}

namespace {

void PrintWarnings(const json& result) {
  if (result.is_object() && result.contains("warnings"))
    for (const json& w : result["warnings"])
      std::cerr << "warning: " << w.get<std::string>() << "\n";
}

// Each line of `text` indented by `spaces`.
std::string Indented(const std::string& text, int spaces) {
  // The pad goes in at the start and after each newline, so "{\n}" with 4 spaces gives both braces
  // the same indent. Text ending in a newline would gain a trailing pad.
  std::string pad(static_cast<std::size_t>(spaces), ' '), out = pad;
  for (char c : text) {
    out += c;
    if (c == '\n') out += pad;
  }
  return out;
}

}  // namespace

int RunSim(const SimOptions& o) {
  headless::SessionOptions s;
  s.seed = o.seed;
  s.level = o.level;
  if (o.levelFile) s.levelFile = fs::path(*o.levelFile);
  if (o.prefsFile) s.prefsFile = fs::path(*o.prefsFile);
  if (o.recordFile) s.recordFile = fs::path(*o.recordFile);
  if (o.inputFile) s.inputFile = fs::path(*o.inputFile);
  s.assetsDir = game::DefaultAssetsDir();
  // A recording takes precedence: with an input file the autopilot option has no effect.
  s.driver = o.inputFile ? headless::Driver::Replay
                         : (o.autopilot ? headless::Driver::Autopilot : headless::Driver::Idle);
  // The result is dereferenced at once, so the skill must already be a name that ParseSkill knows.
  s.skill = *autopilot::ParseSkill(o.skill);
  s.seconds = o.seconds;
  s.races = o.races;
  s.timeline = o.timeline;
  std::unique_ptr<audio::Soundtrack> soundtrack;
  // The mix, then the music and the effects alone: each written as the race plays.
  struct Track {
    fs::path file;
    std::unique_ptr<audio::WavWriter> wav;
    std::vector<std::int16_t> samples;
  };
  std::vector<Track> tracks;
  // The order of this list is relied on below: the mix, if asked for, is at index 0, and music and
  // effects follow it. With stems alone, music is at 0 and effects at 1.
  if (o.audioFile) tracks.push_back({fs::path(*o.audioFile), nullptr, {}});
  if (o.audioStemsDir) {
    fs::path dir(*o.audioStemsDir);
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The folder itself is tested, not the outcome of creating it, so a folder that already exists
    // is accepted and a plain file of that name is refused.
    if (!fs::is_directory(dir, ec)) {
      std::cerr << dir.string() << ": not a folder that can be made\n";
      return 1;
    }
    tracks.push_back({dir / "music.wav", nullptr, {}});
    tracks.push_back({dir / "effects.wav", nullptr, {}});
  }
  std::int64_t heardFrames = 0;
  std::string audioProblem;  // why a sound file cannot be completed
  if (!tracks.empty()) {
    // Each written to a temporary file that takes the name only once the run has ended well.
    for (Track& t : tracks) {
      t.wav = std::make_unique<audio::WavWriter>(audio::kSampleRate);
      if (std::string error = t.wav->Open(t.file); !error.empty()) {
        std::cerr << (o.audioFile && &t == &tracks[0] ? "--audio: " : "--audio-stems: ") << error
                  << "\n";
        return 1;
      }
    }
    soundtrack = std::make_unique<audio::Soundtrack>();
    // One game frame of sound per game frame, the taps' frames included.
    s.watch = [&, unused = std::vector<std::int16_t>()](headless::GameHost& host,
                                                        const headless::RaceDriver&) mutable {
      bool stems = o.audioStemsDir.has_value();
      // The loop catches up with the game: if the frame count has moved from 10 to 13 since the
      // last call, three frames of sound are made. heardFrames keeps its value between calls, so
      // no frame is heard twice.
      for (; heardFrames < host.runtime().time().frameCount; ++heardFrames) {
        for (Track& t : tracks) t.samples.clear();
        // The mix still needs somewhere to go when only stems are wanted. That buffer is emptied
        // after each frame so it does not grow through the race.
        std::vector<std::int16_t>& mix = o.audioFile ? tracks[0].samples : unused;
        if (stems) {
          std::size_t first = o.audioFile ? 1 : 0;
          soundtrack->AfterFrame(host.scene(), mix, tracks[first].samples,
                                 tracks[first + 1].samples);
        } else {
          soundtrack->AfterFrame(host.scene(), mix);
        }
        unused.clear();
        for (Track& t : tracks)
          if (!t.wav->Append(t.samples.data(), audio::kSamplesPerFrame)) {
            // Kept outside the callback because returning false only stops the session; the reason
            // is reported after RunSession returns.
            audioProblem = t.wav->error();
            return false;  // the run cannot end well: stop it now
          }
      }
      return true;
    };
  }
  content::Problems problems;
  // Several races are printed as each ends, as {"races": [...]}, so that memory stays flat.
  // (A replay takes its race count from the recording, so it prints whole.)
  bool stream = o.races > 1 && !o.inputFile;
  int printed = 0;
  if (stream)
    s.onRace = [&printed](const json& race) {
      // The count doubles as the first-race test: race one opens the object and the array, later
      // ones begin with the comma that separates them. Flushing lets a reader see a race as soon
      // as it ends.
      std::cout << (printed++ ? ",\n" : "{\n  \"races\": [\n") << Indented(race.dump(2), 4);
      std::cout.flush();
    };
  json result = headless::RunSession(s, problems);
  if (!problems.empty()) {
    // Races already printed have left an array open, so it is closed here to keep the output valid
    // JSON even when the run fails.
    if (printed) std::cout << "\n  ]\n}\n";
    return Report(problems);
  }
  // After a first problem the remaining tracks are not closed, since closing is what completes a
  // file.
  for (Track& t : tracks)
    if (audioProblem.empty())
      if (std::string error = t.wav->Close(); !error.empty()) audioProblem = error;
  if (!audioProblem.empty()) {
    if (printed) std::cout << "\n  ]\n}\n";
    std::cerr << "--audio: " << audioProblem << "; the sound files are left as they were\n";
    return 1;
  }
  PrintWarnings(result);
  if (stream) {
    std::cout << "\n  ]";
    if (result.contains("warnings"))
      std::cout << ",\n  \"warnings\": " << result["warnings"].dump();
    std::cout << "\n}\n";
  } else {
    std::cout << result.dump(2) << "\n";
  }
  return 0;
}

namespace {

// Without a given seed, runs differ from one another.
std::uint64_t SeedOrClock(const std::optional<std::uint64_t>& seed) {
  return seed ? *seed
              : static_cast<std::uint64_t>(
                    std::chrono::system_clock::now().time_since_epoch().count());
}

// Where there is no window: one autopilot race, headless. The autopilot's race is not the
// player's: it starts from the saved level but writes neither the save nor the analytics log,
// unless a preferences file is named with --prefs.
int PlayHeadless(const PlayOptions& o, const fs::path& prefs, const std::string& why) {
  headless::SessionOptions s;
  // The seed is settled once and kept in the options, so the value printed at the end is the one
  // the race used.
  s.seed = SeedOrClock(o.seed);
  s.level = o.level;
  if (o.levelFile) s.levelFile = fs::path(*o.levelFile);
  if (o.recordFile) s.recordFile = fs::path(*o.recordFile);
  // With a named file the session gets it as its own preferences, and the log goes beside it only
  // if the analytics setting is on. Otherwise just the level number is copied out, 0 if none is
  // saved.
  if (o.prefsFile) {
    s.prefsFile = prefs;
    engine::FilePreferences saved(prefs, game::PreferenceKeys());
    if (game::SettingOn(&saved, game::kAnalyticsSetting))
      s.analyticsFile = prefs.parent_path() / "analytics.jsonl";
  } else {
    engine::FilePreferences saved(
        prefs, game::PreferenceKeys());  // read only: nothing is written without SetInt
    s.progress = saved.GetInt("Level").value_or(0);
  }
  s.assetsDir = game::DefaultAssetsDir();
  s.driver = headless::Driver::Autopilot;
  s.skill = *autopilot::ParseSkill(o.skill);
  content::Problems problems;
  json result = headless::RunSession(s, problems);
  if (!problems.empty()) return Report(problems);
  PrintWarnings(result);
  if (o.json) {
    // The notice goes to standard error here because standard output must hold nothing but JSON.
    // An empty reason means headless was asked for, so there is nothing to explain.
    if (!why.empty())
      std::cerr << "No window here (" << why << "): one autopilot race, headless.\n";
    std::cout << result.dump(2) << "\n";
  } else {
    std::cout << "No window here" << (why.empty() ? "" : " (" + why + ")")
              << ": the autopilot plays one race headless.\n"
              << "Level " << result.value("level", 0) + 1 << " (seed " << s.seed << ")\n"
              << headless::FormatTable(result);
    if (!o.prefsFile)
      std::cout << "(The autopilot's race leaves your saved progress as it was; --prefs F keeps "
                   "its progress in F.)\n";
  }
  return 0;
}

}  // namespace

int RunPlay(const PlayOptions& o) {
  fs::path prefsPath = o.prefsFile ? fs::path(*o.prefsFile) : DefaultPrefsFile();
  int width = 540, height = 960;
  // The size is checked before the choice of window or headless, so a bad one is refused in both
  // cases.
  if (o.size) {
    // Window points: a window larger than any screen is the system's to shrink.
    std::optional<Size> size = ParseSize(*o.size, 1, 16384);
    if (!size) {
      std::cerr << "--size: " << SizeExpected(1, 16384) << ", found \"" << *o.size << "\"\n";
      return 2;
    }
    width = size->width;
    height = size->height;
  }
  if (o.headless) return PlayHeadless(o, prefsPath, "");
  WindowPlay w = PlayInWindow(o, {prefsPath, width, height, SeedOrClock(o.seed)});
  // Failing to open a window is not an error: the same options are played headless, with the
  // reason passed on. An exit code from the window counts only if it opened.
  if (!w.opened) return PlayHeadless(o, prefsPath, w.why);
  return w.exitCode;
}

#if !TOWLINE_SHOT
// Stands in when pictures are not built, so the command still exists and fails with a message.
int RunShot(const ShotOptions&) {
  std::cerr << "shot: this build draws no pictures\n";
  return 1;
}
#endif

int RunInspect(const InspectOptions& o) {
  auto library = game::MakeLibrary();
  content::Problems problems;
  library->LoadAssets(game::DefaultAssetsDir(), problems);
  engine::TemplateRef level;
  // Broken data first: a level number cannot be checked against levels that did not load.
  if (!problems.empty()) return Report(problems);
  if (o.levelFile) {
    level = library->LoadLevelFile(*o.levelFile, problems);
  } else {
    const auto& names = library->levelNames();
    // Levels count from 0: with 12 levels the last valid number is 11. Without a level file the
    // number must be present, as it is dereferenced here.
    if (*o.level >= static_cast<int>(names.size())) {
      std::cerr << "--level: expected a level number from 0 to " << names.size() - 1 << ", found "
                << *o.level << "\n";
      return 1;
    }
    level = library->FindTemplate(names[static_cast<std::size_t>(*o.level)]);
  }
  if (!problems.empty() || !level) return Report(problems);

  engine::RecordingServices recording;
  engine::Runtime runtime(recording.services(), o.seed);
  library->Install(runtime);
  runtime.SetSceneBuilder([&](engine::Scene& scene) {
    library->BuildScene(scene, [&](engine::Scene& s) {
      // The chosen level must be set while the scene is being built, because the values read below
      // come from the manager after that scene has loaded.
      if (auto* gm = s.FindObjectOfType<game::GameManager>(true)) gm->forceLevel = level;
    });
  });
  runtime.LoadFirstScene();
  engine::Scene& scene = runtime.scene();
  auto& gm = game::GameManager::Instance();
  json j;
  j["roadLength"] = gm.splineWidth;
  if (game::VehicleManager* vm = gm.vehicleManager.get()) {
    j["laneCount"] = vm->laneCount;
    j["laneWidth"] = vm->laneWidth;
    j["startLanePos"] = vm->startLanePos;
    json lanes = json::array();
    for (int i = 0; i < vm->laneCount; ++i) lanes.push_back(vm->LaneCentre(i));
    j["lanes"] = lanes;
    // Stays -1 if there is no road material or its base map is not in the list. If a texture is
    // listed twice, the later index is reported.
    int texture = -1;
    if (vm->roadMaterial)
      for (std::size_t i = 0; i < vm->textures.size(); ++i)
        if (vm->textures[i] == vm->roadMaterial->GetTexture("_BaseMap"))
          texture = static_cast<int>(i);
    j["roadTexture"] = texture;
    json cars = json::array();
    for (game::Car* car : scene.FindObjectsOfType<game::Car>(true)) {
      float lanePos = car->carBody ? car->carBody->transform().localPosition().x : 0.f;
      // The lane is worked back from the sideways position. With a start of -10 and a width of 5,
      // a car at 5 gives 15 / 5, lane 3. Rounding absorbs small float errors, and a width of zero
      // yields lane 0 instead of a division by zero.
      int lane = vm->laneWidth > 0
                     ? static_cast<int>(std::lround((lanePos - vm->startLanePos) / vm->laneWidth))
                     : 0;
      cars.push_back({{"percent", car->follower ? car->follower->startPercent() : 0.0},
                      {"lane", lane},
                      {"lanePos", lanePos},
                      {"template", car->gameObject().name()}});
    }
    j["cars"] = cars;
  }
  if (o.start) {
    game::UIManager::Instance().StartGame();
    // The race is started and advanced one frame before the bots are read, so their positions are
    // those after that frame. The cars above were read before the start.
    runtime.Frame(1.f / 60.f);
    json bots = json::array();
    if (game::BotManager* bm = gm.botManager.get()) {
      for (std::size_t i = 0; i < bm->bots.size(); ++i) {
        game::AI* bot = bm->bots[i].get();
        // A missing bot is skipped, but its index still counts, so the others keep the colour of
        // their slot. With 3 colours, slot 4 has colour 1.
        if (!bot) continue;
        engine::Vec3 pos = bot->transform().position();
        spline::Sample s = gm.spline->Project(pos);
        // The distance is signed: the dot product with the road's right vector is positive to the
        // right of the centre line and negative to the left.
        float offset = glm::dot(pos - s.position, s.right());
        int colour = bm->botColors.empty() ? -1 : static_cast<int>(i % bm->botColors.size());
        bots.push_back({{"percent", s.percent}, {"offset", offset}, {"color", colour}});
      }
    }
    j["bots"] = bots;
  }
  std::cout << j.dump(2) << "\n";
  return 0;
}

int RunValidate(const ValidateOptions& o) {
  content::Problems problems;
  std::optional<content::Library::Kind> kind;
  if (o.kind) kind = content::Library::ParseKind(*o.kind);
  // The files are checked against one assets folder (the game's, or the one given): the
  // templates, levels and materials they name are looked up there.
  fs::path assets = o.assetsDir ? fs::path(*o.assetsDir) : game::DefaultAssetsDir();
  for (const std::string& name : o.files) {
    fs::path file(name);
    std::error_code ec;
    // The link itself is examined, not its target, so a dangling link is not reported as missing
    // here and goes on to validation. A missing file does not stop the others from being checked.
    if (fs::symlink_status(file, ec).type() == fs::file_type::not_found) {
      problems.Add(name, "", "no such file");
      continue;
    }
    // A fresh library for each file keeps what one file brings in from affecting the check of the
    // next.
    auto library = game::MakeLibrary();
    content::Problems context;  // the folder's other files speak for themselves
    library->LoadAssets(assets, context);
    library->ValidateFile(file, problems, kind);
  }
  for (const auto& p : problems.list()) std::cerr << p.ToString() << "\n";
  // Having no problems is the success case here, so Report, which returns 1 regardless, is not
  // used.
  return problems.empty() ? 0 : 1;
}

int RunLoudness(const std::vector<std::string>& files) {
  json out = json::array();
  for (const std::string& name : files) {
    audio::WavData wav;
    std::string error;
    if (!audio::ReadWav(name, wav, error)) {
      // The first unreadable file ends the command. As the array is printed only after the loop,
      // results for earlier files are not shown either.
      std::cerr << name << ": " << error << "\n";
      return 1;
    }
    audio::LoudnessReport r = audio::MeasureLoudness(wav.stereo, wav.sampleRate);
    // Keeps two decimals: -14.237 becomes -1423.7, rounds to -1424 and is written as -14.24.
    auto round = [](double v) { return std::round(v * 100) / 100; };
    out.push_back({{"file", name},
                   {"seconds", round(r.seconds)},
                   {"integratedLufs", round(r.integratedLufs)},
                   {"truePeakDbfs", round(r.truePeakDbfs)},
                   {"longestQuietSeconds", round(r.longestQuietSeconds)}});
  }
  std::cout << out.dump(2) << "\n";
  return 0;
}

}  // namespace app
