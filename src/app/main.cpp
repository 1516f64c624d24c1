// The towline command line: play, sim, inspect, shot, validate, loudness.
#include <CLI/CLI.hpp>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/cli_values.h"
#include "app/commands.h"
#include "app/file_args.h"
#include "app/shot.h"
#include "platform/headless/recording.h"

namespace {
// Something must be at the path; what it is (a folder, a pipe, a link loop) the loaders report
// with the file's name.
const CLI::Validator kPresent(
    [](std::string& path) {
      std::error_code ec;
      // symlink_status does not follow the link, so a link whose target is gone still counts as
      // present. An error other than "not found", such as a folder that may not be searched, also
      // passes here and is left to whoever opens the file.
      bool missing =
          std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found;
      // CLI11 takes an empty string as "valid" and any other text as the error to show.
      return missing ? "no such file: " + path : std::string();
    },
    "FILE");

const char* kLevelHelp = "Play this level whatever the save says (0 is level01)";
CLI::Validator LevelNumber() {
  // The upper bound is the largest value the int in the options can hold, so a number that passes
  // the check also fits the field.
  return app::WholeNumber(0, INT_MAX, "a level number (0 is level01)");
}
CLI::Validator Seed() {
  return app::WholeNumber(0, UINT64_MAX, "a seed");
}
}  // namespace

// Runs in four steps: bind every option to its command's struct, parse, refuse commands whose
// files collide, then hand the filled struct to one Run function, whose result is the exit code.
int main(int argc, char** argv) {
  CLI::App app{"Towline: an arcade racing game of hooks and tows"};
  // Zero subcommands is allowed because a bare `towline` means play: it falls through every test
  // below to RunPlay.
  app.require_subcommand(0, 1);
  app.set_version_flag("--version", "towline " TOWLINE_VERSION);

  app::PlayOptions play;
  // Copied whole, program name included, because PlayInWindow passes these strings to execv as the
  // window program's own argument list.
  play.arguments.assign(argv, argv + argc);
  auto* playCmd =
      app.add_subcommand("play", "Play in a window (headless autopilot race where there is none)");
  // The same options are bound twice to one PlayOptions, on the root command and on play, so
  // `towline --level 3` and `towline play --level 3` fill the same fields.
  for (CLI::App* cmd : {static_cast<CLI::App*>(&app), playCmd}) {
    cmd->add_option("--level-file", play.levelFile, "Play this level file")->check(kPresent);
    cmd->add_option("--prefs", play.prefsFile, "Preferences file (saved progress)");
    cmd->add_option("--seed", play.seed, "Random seed (default: the clock)")->check(Seed());
    cmd->add_flag("--json", play.json, "Print the headless race as JSON");
    cmd->add_option("--skill", play.skill, "How well the headless autopilot plays")
        ->check(CLI::IsMember({"novice", "casual", "expert"}));
    auto* level = cmd->add_option("--level", play.level, kLevelHelp)->check(LevelNumber());
    // The exclusion can only be set once --level exists, so --level-file is looked up again by
    // name. Giving both is a usage error.
    cmd->get_option("--level-file")->excludes(level);
    cmd->add_option("--size", play.size, "Window size in points, WxH (default 540x960)");
    cmd->add_flag("--fullscreen", play.fullscreen, "Fill the screen");
    cmd->add_flag("--autopilot", play.autopilot, "Let the autopilot play in the window");
    cmd->add_flag("--quit-after-race", play.quitAfterRace,
                  "Close at the first game-over panel and print the race as sim --json does");
    cmd->add_option("--record", play.recordFile, "Record the pointer events for sim --input");
    cmd->add_flag("--frame-times", play.frameTimes,
                  "Print the frame-time summary to stderr at exit");
    cmd->add_flag("--headless", play.headless,
                  "Play one autopilot race headless, even with a display");
  }

  app::SimOptions sim;
  auto* simCmd =
      app.add_subcommand("sim", "Play races headless with a fixed 1/60 s step and print JSON");
  // Kept in a variable so that --level-file can exclude it. Neither is required here, unlike for
  // inspect and shot, so sim can start with both empty.
  auto* levelOpt = simCmd->add_option("--level", sim.level, kLevelHelp)->check(LevelNumber());
  simCmd->add_option("--level-file", sim.levelFile, "Level file")
      ->check(kPresent)
      ->excludes(levelOpt);
  // Unlike play's optional seed this one has a fixed default, so two runs without --seed both use
  // seed 1.
  simCmd->add_option("--seed", sim.seed, "Random seed")->default_val(1)->check(Seed());
  auto* autoOpt = simCmd->add_flag("--autopilot", sim.autopilot, "Let the autopilot play");
  // A --skill without --autopilot is refused, since it would have no autopilot to act on. Leaving
  // it out is fine: the default "expert" is set in the struct and does not count as given.
  simCmd->add_option("--skill", sim.skill, "How well the autopilot plays: novice, casual or expert")
      ->check(CLI::IsMember({"novice", "casual", "expert"}))
      ->needs(autoOpt);
  // A replay and the autopilot would both be driving the rider, so only one may be chosen.
  simCmd->add_option("--input", sim.inputFile, "Replay a recorded input file")
      ->check(kPresent)
      ->excludes(autoOpt);
  // The lower bound is one step of the fixed 1/60 s simulation, so a race is allowed at least one
  // frame. The upper bound comes from the limits set for recordings.
  simCmd->add_option("--seconds", sim.seconds, "Time limit per race in seconds")
      ->default_val(300)
      ->check(app::Number(1.0 / 60.0, headless::RecordingLimits::kMaxSeconds, "seconds per race"));
  simCmd->add_option("--prefs", sim.prefsFile, "Preferences file (saved progress)");
  simCmd->add_option("--record", sim.recordFile, "Record the pointer events to this file");
  simCmd->add_option("--audio", sim.audioFile,
                     "Write the race's soundtrack to this WAV file (16-bit, 48 kHz, stereo)");
  simCmd->add_option("--audio-stems", sim.audioStemsDir,
                     "Also write the music and the effects alone, as music.wav and effects.wav in "
                     "this folder (the same length as the mix)");
  simCmd->add_option("--races", sim.races, "Races to play back to back")
      ->default_val(1)
      ->check(app::WholeNumber(1, headless::RecordingLimits::kMaxRaces, "a number of races"));
  simCmd->add_flag("--timeline", sim.timeline,
                   "Add each race's timeline: every rider once a second and on the last frame");

  app::InspectOptions inspect;
  auto* inspectCmd = app.add_subcommand("inspect", "Load a level and print its layout as JSON");
  auto* ilevel = inspectCmd->add_option("--level", inspect.level, kLevelHelp)->check(LevelNumber());
  auto* ifile =
      inspectCmd->add_option("--level-file", inspect.levelFile, "Level file")->check(kPresent);
  ilevel->excludes(ifile);
  inspectCmd->add_option("--seed", inspect.seed, "Random seed")->default_val(1)->check(Seed());
  inspectCmd->add_flag("--start", inspect.start, "Also start the race and list the bots");

  app::ShotOptions shot;
  auto* shotCmd =
      app.add_subcommand("shot", "Play a race as sim does and render one moment of it to a PNG");
  auto* slevel = shotCmd->add_option("--level", shot.level, kLevelHelp)->check(LevelNumber());
  auto* sfile = shotCmd->add_option("--level-file", shot.levelFile, "Level file")->check(kPresent);
  slevel->excludes(sfile);
  shotCmd->add_option("--seed", shot.seed, "Random seed")->default_val(1)->check(Seed());
  auto* sauto = shotCmd->add_flag("--autopilot", shot.autopilot, "Let the autopilot play");
  shotCmd
      ->add_option("--skill", shot.skill, "How well the autopilot plays: novice, casual or expert")
      ->check(CLI::IsMember({"novice", "casual", "expert"}))
      ->needs(sauto);
  shotCmd->add_option("--input", shot.inputFile, "Replay a recorded input file")
      ->check(kPresent)
      ->excludes(sauto);
  // Stays text here because it mixes words and numbers. RunShot parses it, so `--at 12.5` is
  // accepted, while `--at -1` passes this parse and is refused there with the same usage code 2.
  shotCmd->add_option("--at", shot.at, "menu, gameover, or seconds after the race starts")
      ->default_val("menu");
  shotCmd->add_flag("--paused", shot.paused, "Draw a race moment with the pause panel up");
  // Also parsed by RunShot, which passes 16 and 8192 as the limits for the size.
  shotCmd->add_option("--size", shot.size, "Picture size WIDTHxHEIGHT")->default_val("1080x1920");
  shotCmd->add_option("--out", shot.out, "PNG file to write")->required();
  shotCmd->add_option("--report", shot.report,
                      "JSON file to write what the picture shows: texts, buttons, name tags, "
                      "markers, progress marks, tow lines");

  app::ValidateOptions validate;
  auto* validateCmd = app.add_subcommand(
      "validate", "Check level, template, scene and materials files; problems go to stderr");
  // No kPresent check here, unlike for loudness: a missing file gets past the parse and reaches
  // RunValidate with the rest of the list.
  validateCmd->add_option("files", validate.files, "Files to check")->required();
  validateCmd
      ->add_option("--as", validate.kind,
                   "What the files are: level, template, scene or materials (default: told by "
                   "each file's content)")
      ->check(CLI::IsMember({"level", "template", "scene", "materials"}));
  validateCmd->add_option("--assets", validate.assetsDir,
                          "The assets folder whose templates and materials the files may name "
                          "(default: the game's own)");

  std::vector<std::string> wavFiles;
  auto* loudnessCmd = app.add_subcommand(
      "loudness", "Measure WAV files: integrated loudness, true peak, longest quiet stretch");
  loudnessCmd->add_option("files", wavFiles, "16-bit PCM WAV files")->required()->check(kPresent);

  // CLI11 also throws for --help and --version, so the handler below sees successful exits as well
  // as mistakes.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);
    // exit prints the help or the error and returns CLI11's own code. Zero is kept for help and
    // version; every other code becomes 2, the usage code these commands share.
    return code == 0 ? 0 : 2;
  }
  // No command writes over a file it reads, or two of its outputs into one file.
  std::string clash;
  if (*simCmd) {
    // Inputs and outputs go into one list, because a clash between any two of them is refused.
    // Options without a value drop out, and the order here decides which option the message names
    // first.
    std::vector<app::NamedFile> files = app::Named({{"--input", &sim.inputFile},
                                                    {"--level-file", &sim.levelFile},
                                                    {"--prefs", &sim.prefsFile},
                                                    {"--record", &sim.recordFile},
                                                    {"--audio", &sim.audioFile}});
    // The option names a folder, so the two files written into it are compared instead. With
    // `--audio out/music.wav --audio-stems out` the mix and the music stem would be one file, and
    // the command stops here.
    if (sim.audioStemsDir)
      for (const char* stem : {"music.wav", "effects.wav"})
        files.push_back(
            {"--audio-stems", (std::filesystem::path(*sim.audioStemsDir) / stem).string()});
    clash = app::SameFileError(files);
  }
  if (*shotCmd) {
    // Named takes pointers to optionals, and --out is a plain string because it is required, so it
    // is wrapped in a local one.
    std::optional<std::string> out = shot.out;
    clash = app::SameFileError(app::Named({{"--input", &shot.inputFile},
                                           {"--level-file", &shot.levelFile},
                                           {"--out", &out},
                                           {"--report", &shot.report}}));
  }
  if (!*simCmd && !*shotCmd && !*inspectCmd && !*validateCmd) {
    std::optional<std::string> prefs = play.prefsFile;
    // The default progress file takes part too, so a --record aimed at it is caught even though
    // --prefs was not typed. Only this local copy is filled in; play.prefsFile stays empty.
    if (!prefs) prefs = app::DefaultPrefsFile().string();
    clash = app::SameFileError(app::Named(
        {{"--level-file", &play.levelFile}, {"--prefs", &prefs}, {"--record", &play.recordFile}}));
  }
  // Must come before the Run calls below: once one of them has started, an output could already
  // have replaced an input.
  if (!clash.empty()) {
    std::cerr << clash << "\n";
    return 2;
  }
  if (*simCmd) return app::RunSim(sim);
  if (*inspectCmd) {
    // The parser already refuses both options together, so after this test exactly one of them is
    // set.
    if (!inspect.level && !inspect.levelFile) {
      std::cerr << "inspect: give --level N or --level-file F\n";
      return 2;
    }
    return app::RunInspect(inspect);
  }
  if (*shotCmd) {
    // A recording on its own is enough here, so --input counts as a third way to say what to play.
    if (!shot.level && !shot.levelFile && !shot.inputFile) {
      std::cerr << "shot: give --level N, --level-file F or --input F\n";
      return 2;
    }
    return app::RunShot(shot);
  }
  if (*validateCmd) return app::RunValidate(validate);
  if (*loudnessCmd) return app::RunLoudness(wavFiles);
  // Reached by `towline play` and by `towline` with no subcommand; both have filled the same
  // struct.
  return app::RunPlay(play);
}
