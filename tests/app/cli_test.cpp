// The towline command line: exit codes, validation messages, the inspect layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace {

// What one finished command left behind: `out` holds whatever reached the pipe, so stderr is in it
// only when the command line sends it there with `2>&1`.
struct Output {
  // The exit code, or -1 when the shell could not be started or did not exit normally; no test
  // here expects -1, so either case fails the check.
  int code;
  std::string out;
};

// Runs `cmd` through the system shell, so redirections, variable assignments and subshells in it
// work. The output is read to its end before `pclose`, which waits for the child: a child still
// writing into a full pipe would otherwise never finish.
Output Shell(const std::string& cmd) {
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  // `fgets` hands over at most 4095 characters at a time; a longer line arrives in pieces that the
  // appending joins again.
  std::array<char, 4096> buf{};
  while (p && fgets(buf.data(), buf.size(), p)) out += buf.data();
  // `pclose` gives a wait status, not an exit code: on Linux an exit with 2 arrives as 512, and
  // `WEXITSTATUS` turns it back into 2.
  int status = p ? pclose(p) : -1;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// `env` runs the command with a changed environment ("-u DISPLAY").
Output Towline(const std::string& args, const std::string& env = "") {
  // The arguments are pasted in unquoted, so the shell splits them at spaces and reads their
  // quotes: `--seed ''` passes an empty argument. With `env` set the line becomes `env -u DISPLAY
  // <binary> <args> 2>&1`.
  return Shell((env.empty() ? "" : "env " + env + " ") + std::string(TOWLINE_BINARY) + " " + args +
               " 2>&1");
}

std::string Asset(const std::string& rel) {
  return std::string(TOWLINE_SOURCE_DIR) + "/assets/" + rel;
}

// Success is silent: the exit code must be 0 and both streams empty. A broken file must give exit
// 1 and name the file, the path of the key inside it and what was expected there.
TEST(CliTest, ValidateAcceptsTheShippedFilesAndReportsABrokenOne) {
  Output ok = Towline("validate " + Asset("levels/level01.json") + " " + Asset("scene.json") + " " +
                      Asset("templates/player.json"));
  EXPECT_EQ(ok.code, 0) << ok.out;
  EXPECT_TRUE(ok.out.empty()) << ok.out;

  // The process id in the name keeps test processes that run at the same time out of each other's
  // folders.
  auto dir =
      std::filesystem::temp_directory_path() / ("towline-cli-levels-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the command below reads it. The text is well-formed JSON, so the complaint has to be
  // about the value `"two"` and not about syntax.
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

// A broken sibling in the folder of the file being checked, or in the assets, is no crash; the
// problems name what is really wrong.
TEST(CliTest, BrokenFilesBesideTheOneCheckedAreNoCrash) {
  namespace fs = std::filesystem;
  // The assets are copied whole so that files can be broken without touching the source tree.
  // `remove_all` first clears what an earlier process with the same id may have left.
  auto dir = fs::temp_directory_path() / ("towline-cli-siblings-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::copy(std::string(TOWLINE_SOURCE_DIR) + "/assets", dir, fs::copy_options::recursive);
  // 1e400 is beyond the largest double (about 1.8e308), so the number cannot be represented. The
  // file only lies beside level01.json and is not named on the command line, hence exit 0.
  std::ofstream(dir / "levels" / "zz_huge.json") << R"({"road": {"points": [[0, 0, 1e400]]}})";
  Output ok = Towline("validate " + (dir / "levels" / "level01.json").string());
  EXPECT_EQ(ok.code, 0) << ok.out;
  // Written after the validate run, so that run still sees the intact materials and this one file
  // accounts for the failure of `inspect`.
  std::ofstream(dir / "materials.json") << R"({"road": {"color": "grey"}})";
  // The assignment in front of the command holds for this command alone and points it at the
  // damaged copy.
  Output inspect =
      Shell("TOWLINE_ASSETS=" + dir.string() + " " + TOWLINE_BINARY + " inspect --level 0 2>&1");
  fs::remove_all(dir);
  EXPECT_EQ(inspect.code, 1);
  EXPECT_NE(inspect.out.find("materials.json: /road/color: expected a colour"), std::string::npos)
      << inspect.out;
  // 18446744073709551615 is 2^64 - 1, what a 64-bit unsigned -1 such as `npos` prints as; a
  // position like that must not end up in a message for people.
  EXPECT_EQ(inspect.out.find("18446744073709551615"), std::string::npos) << inspect.out;
}

// Each path exists as a name but cannot be read as an ordinary file. The exit code is 1, not 2:
// the command line itself is well formed.
TEST(CliTest, PathsThatAreNotFilesAreRefusedWithExitOne) {
  namespace fs = std::filesystem;
  auto dir = fs::temp_directory_path() / ("towline-cli-paths-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder.json");
  // The link's target is its own name, resolved in its own folder, so following it never arrives
  // at a file.
  fs::create_symlink("loop.json", dir / "loop.json");
  // Opening a pipe for reading waits for a writer, and none comes here: a command that opened it
  // without checking its kind would hang. /dev/zero in the table is the opposite case, an input
  // without an end.
  ASSERT_EQ(mkfifo((dir / "pipe.json").c_str(), 0644), 0);
  struct Case {
    std::string args, message;
  } cases[] = {{"sim --level-file " + (dir / "loop.json").string(), "symbolic link loop"},
               {"inspect --level-file " + (dir / "pipe.json").string(), "not a regular file"},
               {"sim --input " + (dir / "folder.json").string(), "is a directory"},
               {"inspect --level-file /dev/zero", "not a regular file"},
               {"validate " + (dir / "loop.json").string(), "symbolic link loop"}};
  for (const Case& c : cases) {
    Output o = Towline(c.args);
    EXPECT_EQ(o.code, 1) << c.args << "\n" << o.out;
    EXPECT_NE(o.out.find(c.message), std::string::npos) << c.args << "\n" << o.out;
  }
  fs::remove_all(dir);
}

// Reads the raw bytes, with no newline translation. A file that cannot be opened gives an empty
// string, the same as an empty file, so callers that care whether it exists must ask separately.
std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh temporary folder that lives as long as the object. The destructor removes it even when a
// failed ASSERT returns from the test early.
struct Folder {
  std::filesystem::path path;
  explicit Folder(const std::string& name)
      : path(std::filesystem::temp_directory_path() /
             ("towline-cli-" + name + "-" + std::to_string(getpid()))) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~Folder() { std::filesystem::remove_all(path); }
  // Returns a string rather than a path so that the result can be joined straight into a command
  // line with `+`. `name` may itself hold folders, as in `sub/../new.json`.
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// Any two of the files a command reads and writes naming one file is a usage error, before
// anything is opened: the recording, the level, the save are as they were.
TEST(CliTest, TwoOptionsNamingOneFileAreAUsageErrorAndTouchNothing) {
  Folder dir("same");
  std::ofstream(dir / "r.json") << "{\"format\": \"towline-input\"}";
  std::filesystem::copy_file(Asset("levels/level01.json"), dir / "level.json");
  std::ofstream(dir / "p.json") << "{\"Level\": 3}";
  // A second name for p.json: comparing the two options as text would find them different, though
  // writing to one changes the other.
  std::filesystem::create_symlink(dir / "p.json", dir / "link.json");
  // The folder has to exist for `sub/../new.json` to resolve to new.json, a file that two options
  // then name before it has been made.
  std::filesystem::create_directories(dir.path / "sub");
  // `file` is the one that must keep its contents, relative to the test's folder.
  struct Case {
    std::string args, file;
  } cases[] = {
      {"sim --input " + (dir / "r.json") + " --audio " + (dir / "r.json"), "r.json"},
      {"sim --level-file " + (dir / "level.json") + " --audio " + (dir / "level.json"),
       "level.json"},
      {"sim --level 0 --prefs " + (dir / "p.json") + " --audio " + (dir / "p.json"), "p.json"},
      {"sim --level 0 --prefs " + (dir / "p.json") + " --record " + (dir / "link.json"), "p.json"},
      {"sim --level 0 --record " + (dir / "new.json") + " --audio " + (dir / "sub/../new.json"),
       "new.json"},
      {"shot --input " + (dir / "r.json") + " --out " + (dir / "r.json"), "r.json"},
      {"play --headless --prefs " + (dir / "p.json") + " --record " + (dir / "p.json"), "p.json"},
  };
  for (const Case& c : cases) {
    std::string before = ReadAll(dir / c.file);
    Output o = Towline(c.args);
    // Exit 2 marks a mistake in the command line itself, as opposed to 1 for a run that failed.
    EXPECT_EQ(o.code, 2) << c.args << "\n" << o.out;
    EXPECT_NE(o.out.find("name the same file"), std::string::npos) << c.args << "\n" << o.out;
    EXPECT_EQ(ReadAll(dir / c.file), before) << c.args;
  }
  // `ReadAll` gives an empty string both for a missing file and an empty one, so the comparison in
  // the loop would not notice new.json being created.
  EXPECT_FALSE(std::filesystem::exists(dir / "new.json"));
}

// What a command writes takes its file's place only when the run has ended well, and never
// the place of something that is not a regular file; a failed write is a failure.
TEST(CliTest, OutputsReplaceTheirFileWholeOrNotAtAll) {
  Folder dir("outputs");
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
  std::ofstream(dir / "keep.wav") << "the user's sound";
  std::ofstream(dir / "keep.json") << "the user's recording";
  std::ofstream(dir / "keep.png") << "the user's picture";
  // An unfinished object: the options are fine and the run fails on reading the level, by which
  // time keep.wav must not have been touched.
  std::ofstream(dir / "broken.json") << "{";
  // A file size limit fails writes the way a full disk does (the signal it sends is ignored).
  const std::string capped = "trap '' XFSZ; ulimit -f 8; ";
  // The capped cases rely on `exec` keeping both the size limit and the ignored signal, so that
  // the write returns an error instead of the process being killed. POSIX counts `ulimit -f` in
  // blocks of 512 bytes, which makes 8 of them 4096 bytes.
  struct Case {
    std::string shell;  // a command run by the shell
    // Empty means there is nothing to compare; "pipe" is checked by its kind instead of its
    // contents.
    std::string file;   // must come out as it was
    std::string says;
  } cases[] = {
      {"sim --level 0 --seconds 1 --record " + (dir / "pipe"), "pipe", "not a regular file"},
      {"sim --level 0 --seconds 1 --audio " + (dir / "pipe"), "pipe", "not a regular file"},
      {"sim --level-file " + (dir / "broken.json") + " --audio " + (dir / "keep.wav"), "keep.wav",
       "broken.json"},
      {capped + "exec " + TOWLINE_BINARY + " sim --level 0 --seconds 5 --audio " +
           (dir / "keep.wav"),
       "keep.wav", "--audio: cannot write"},
      {capped + "exec " + TOWLINE_BINARY + " sim --level 0 --autopilot --record " +
           (dir / "keep.json"),
       "keep.json", "--record: cannot write"},
      {capped + "exec " + TOWLINE_BINARY + " play --headless --level 0 --seed 3 --prefs " +
           (dir / "prefs.json") + " --record " + (dir / "keep.json"),
       "keep.json", "--record: cannot write"},
      {"shot --level 0 --out /dev/full", "", "not a regular file"},
      {capped + "exec " + TOWLINE_BINARY + " shot --level 0 --size 256x256 --out " +
           (dir / "keep.png"),
       "keep.png", "--out: cannot write"},
  };
  for (const Case& c : cases) {
    // Entries containing "exec " are whole shell lines and the others are only arguments for
    // `Towline`. A new entry that needs shell setup must keep that word, or it would be passed to
    // the program as arguments.
    bool shell = c.shell.find("exec ") != std::string::npos;
    // The pipe is left out because reading it would wait for a writer and hang the test.
    std::string before = c.file.empty() || c.file == "pipe" ? "" : ReadAll(dir / c.file);
    // The parentheses run the line in a subshell, so `2>&1` covers all of it.
    Output o = shell ? Shell("(" + c.shell + ") 2>&1") : Towline(c.shell);
    if (o.out.find("no offscreen") != std::string::npos) continue;  // no pictures on this machine
    EXPECT_EQ(o.code, 1) << c.shell << "\n" << o.out;
    EXPECT_NE(o.out.find(c.says), std::string::npos) << c.shell << "\n" << o.out;
    if (c.file == "pipe") {
      EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe")) << c.shell;
    } else if (!c.file.empty()) {
      EXPECT_EQ(ReadAll(dir / c.file), before) << c.shell;
    }
  }
  // Nothing half-written is left beside them.
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path))
    names.insert(e.path().filename());
  // The `play` case is given a save in this folder, so the save and its log may rightly be here;
  // erasing a name that is absent does nothing.
  names.erase("prefs.json");
  names.erase("analytics.jsonl");
  // The whole set is compared, so a leftover temporary file under whatever name fails the test as
  // well as a missing original.
  EXPECT_EQ(names,
            (std::set<std::string>{"broken.json", "keep.json", "keep.png", "keep.wav", "pipe"}));
}

// A pipe never blocks a command: `shot` refuses it as `sim` does.
TEST(CliTest, AnInputThatIsAPipeIsRefusedNotWaitedOn) {
  Folder dir("pipein");
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
  // Each command ends in `--input ` so that the pipe's path can be appended to it.
  for (const std::string& cmd :
       {std::string("sim --input "), "shot --out " + (dir / "x.png") + " --input "}) {
    // If the command does block, `timeout` ends it after 120 seconds and exits with 124, which
    // fails the check below instead of stalling the whole test run.
    Output o =
        Shell("timeout 120 " + std::string(TOWLINE_BINARY) + " " + cmd + (dir / "pipe") + " 2>&1");
    if (o.out.find("no offscreen") != std::string::npos) continue;
    EXPECT_EQ(o.code, 1) << cmd << "\n" << o.out;
    EXPECT_NE(o.out.find("not a regular file"), std::string::npos) << cmd << "\n" << o.out;
  }
}

TEST(CliTest, SeveralRacesArePrintedAsOneDocumentAndWarningsGoToStderr) {
  auto prefs = std::filesystem::temp_directory_path() /
               ("towline-cli-prefs-" + std::to_string(getpid()) + ".json");
  // Not JSON, so reading the save gives the warning that is looked for on both streams below.
  std::ofstream(prefs) << "{ corrupt";
  // stderr is thrown away, so the parse sees stdout alone: a warning or a second document printed
  // there would make it throw. The warning must also be listed inside the document.
  Output o = Shell(std::string(TOWLINE_BINARY) + " sim --level 0 --seconds 1 --races 3 --prefs " +
                   prefs.string() + " 2>/dev/null");
  auto j = nlohmann::json::parse(o.out);
  EXPECT_EQ(j["races"].size(), 3u);
  EXPECT_NE(j["warnings"][0].get<std::string>().find("not valid JSON"), std::string::npos);
  // This run merges the streams, so the line that starts with `warning: ` is visible here.
  Output both = Towline("sim --level 0 --seconds 1 --prefs " + prefs.string());
  std::filesystem::remove(prefs);
  EXPECT_NE(both.out.find("warning: " + prefs.string() + ": is not valid JSON"), std::string::npos)
      << both.out;
}

// Values out of range or not numbers at all are refused, never wrapped or clamped, and the
// message says what was expected in a line a person reads.
TEST(CliTest, ValuesAreReadStrictlyAndRefusedInPlainWords) {
  // Malformed or out-of-range text gives code 2. `--level 10` is a proper number that names no
  // existing level, so it gives 1. Two values are chosen to expose wrapping: 18446744073709551616
  // is 2^64 and would become 0 in 64 bits, and 4294967312 is 2^32 + 16 and would become 16 in 32
  // bits, the smallest size allowed.
  struct Case {
    std::string args;
    int code;
    std::string says;
  } cases[] = {
      {"sim --seed -1", 2,
       "--seed: expected a seed, a whole number from 0 to 18446744073709551615"},
      {"sim --seed 18446744073709551616", 2, "found \"18446744073709551616\""},
      {"sim --seed ''", 2, "found nothing"},
      {"sim --seed 1e3", 2, "expected a seed"},
      {"inspect --level 0 --seed +5", 2, "expected a seed"},
      {"sim --seconds nan", 2, "--seconds: expected seconds per race, a number from"},
      {"sim --seconds inf", 2, "seconds per race"},
      {"sim --level -1", 2,
       "--level: expected a level number (0 is level01), a whole number from 0"},
      {"sim --level 1.5", 2, "a level number"},
      {"sim --level 10", 1, "--level: expected a level number from 0 to 9, found 10"},
      {"sim --races 0", 2, "--races: expected a number of races, a whole number from 1 to 100000"},
      {"play --headless --size 4294967312x16", 2, "--size: expected WIDTHxHEIGHT, each a whole"},
      {"play --headless --size 540X960", 2, "--size: expected WIDTHxHEIGHT"},
      {"play --headless --size 540x-960", 2, "--size: expected WIDTHxHEIGHT"},
      {"shot --level 0 --out /tmp/towline-never.png --size 4294967312x16", 2,
       "--size: expected WIDTHxHEIGHT, each a whole number from 16 to 8192"},
  };
  for (const Case& c : cases) {
    Output o = Towline(c.args);
    EXPECT_EQ(o.code, c.code) << c.args << "\n" << o.out;
    EXPECT_NE(o.out.find(c.says), std::string::npos) << c.args << "\n" << o.out;
    // Problems in files read `file: /path: text`. An option has no such path, so an empty one must
    // not show in its message.
    EXPECT_EQ(o.out.find(": /:"), std::string::npos) << c.args << "\n" << o.out;
    std::size_t longest = 0, start = 0;
    // Measures each line that ends in a newline: for "ab\ncdef\n" the ends are 2 and 7 and the
    // starts 0 and 3, giving lengths 2 and 4. Text after the last newline is not measured.
    for (std::size_t end; (end = o.out.find('\n', start)) != std::string::npos; start = end + 1)
      longest = std::max(longest, end - start);
    EXPECT_LT(longest, 200u) << c.args << "\n" << o.out;
  }
}

// validate says what is wrong on stderr, and tells a file's kind from what it holds, or from
// --as: a level copied into any folder is checked against the game's templates.
TEST(CliTest, ValidateReportsOnStderrAndTellsKindsByContent) {
  Folder dir("validate");
  std::filesystem::create_directories(dir.path / "mydir" / "levels");
  // The copy has no templates beside it, so its references can only be resolved from the game's
  // own assets.
  std::filesystem::copy_file(Asset("levels/level01.json"), dir / "mydir/levels/x.json");
  Output ok = Towline("validate " + (dir / "mydir/levels/x.json"));
  EXPECT_EQ(ok.code, 0) << ok.out;
  EXPECT_EQ(ok.out, "");
  // A single point, one short of the least a road needs. Other keys are missing too, so the check
  // below looks for this one problem among whatever else is reported.
  std::ofstream(dir / "bad.json") << R"({"road": {"points": [[0,0,0]]}})";
  // Dropping stderr leaves only stdout in `out`, which has to be empty even though the file is
  // bad; the next run merges the streams to read the message.
  Output quiet =
      Shell(std::string(TOWLINE_BINARY) + " validate " + (dir / "bad.json") + " 2>/dev/null");
  EXPECT_EQ(quiet.code, 1);
  EXPECT_EQ(quiet.out, "");  // nothing on stdout
  Output bad = Towline("validate " + (dir / "bad.json"));
  EXPECT_NE(bad.out.find("bad.json: /road/points: expected at least 2 points"), std::string::npos)
      << bad.out;
  // Told it is a template, the level's keys are unknown ones.
  Output as = Towline("validate --as template " + (dir / "mydir/levels/x.json"));
  EXPECT_EQ(as.code, 1) << as.out;
  EXPECT_NE(as.out.find("unknown key"), std::string::npos) << as.out;
}

// Covers values out of range, an unknown command, a missing level and options that exclude each
// other. No x.json is made here, and the code is still 2 rather than 1: the options are judged
// before the file they name matters.
TEST(CliTest, UsageErrorsExitWithTwo) {
  EXPECT_EQ(Towline("sim --seconds -3").code, 2);
  EXPECT_EQ(Towline("sim --seconds 1e9").code, 2);
  EXPECT_EQ(Towline("sim --autopilot --input x.json").code, 2);
  EXPECT_EQ(Towline("frobnicate").code, 2);
  EXPECT_EQ(Towline("sim --autopilot --skill pro").code, 2);
  EXPECT_EQ(Towline("sim --skill casual").code, 2);
  EXPECT_EQ(Towline("inspect").code, 2);
  EXPECT_EQ(Towline("play --size 540by960").code, 2);
  EXPECT_EQ(Towline("play --level 0 --level-file x.json").code, 2);
  Output version = Towline("--version");
  EXPECT_EQ(version.code, 0);
  // `rfind` with position 0 can only match at the very start, so this asks whether the output
  // begins with that line. The literals are joined at compile time, which needs `TOWLINE_VERSION`
  // to be a string literal.
  EXPECT_EQ(version.out.rfind("towline " TOWLINE_VERSION "\n", 0), 0u) << version.out;
}

// SDL's display probe leaves allocations inside the system's libraries (D-Bus, X11): the leak
// check names them through the window tests' suppressions.
std::string WindowLeakRules() {
  // One assignment for `env`, with the sanitizer's options separated by a colon.
  // `print_suppressions=0` keeps its list of matched suppressions out of the output, which the
  // test reads from its first character.
  return std::string("LSAN_OPTIONS=suppressions=") + TOWLINE_SOURCE_DIR +
         "/tests/platform/lsan_gl.supp:print_suppressions=0";
}

TEST(CliTest, PlayWithoutADisplaySaysSoAndRacesHeadless) {
  auto dir = std::filesystem::temp_directory_path() / "towline-cli-nodisplay";
  std::filesystem::create_directories(dir);
  // `-u` removes the variables for this command only, so the test behaves the same on a desktop
  // and on a machine without a screen. `--headless` is left out on purpose: the program has to
  // find out for itself.
  Output o = Towline("play --level 0 --seed 2 --prefs " + (dir / "prefs.json").string(),
                     "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
  EXPECT_EQ(o.code, 0) << o.out;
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

// The headless race is the autopilot's, not the player's: it starts from the player's saved
// level but writes neither the save nor the analytics log unless --prefs names a file.
TEST(CliTest, AHeadlessRaceWritesTheSaveAndTheLogOnlyWhenAskedTo) {
  namespace fs = std::filesystem;
  // Stands in for the user's data folder through `XDG_DATA_HOME`, so the default save is found
  // here and the real one is not used.
  auto home = fs::temp_directory_path() / ("towline-cli-xdg-" + std::to_string(getpid()));
  fs::remove_all(home);
  fs::create_directories(home / "towline");
  // Compared byte for byte after the race, so even a rewrite with the same values in another
  // layout would be noticed. Level 2 is not the default-looking 0, which shows that the save was
  // read.
  const std::string save = R"({"Level": 2, "Keep": "me"})";
  std::ofstream(home / "towline" / "prefs.json") << save;
  auto read = [](const fs::path& f) {
    std::ifstream in(f);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string env = "XDG_DATA_HOME=" + home.string();
  Output o = Towline("play --headless --seed 2 --json", env);
  ASSERT_EQ(o.code, 0) << o.out;
  // stderr is merged in, so anything before the first brace is skipped. Without a brace `find`
  // gives `npos` and `substr` throws, which fails the test.
  EXPECT_EQ(nlohmann::json::parse(o.out.substr(o.out.find('{')))["level"], 2) << o.out;
  EXPECT_EQ(read(home / "towline" / "prefs.json"), save);
  EXPECT_FALSE(fs::exists(home / "towline" / "analytics.jsonl"));

  // Asked for, the race's progress and its reports are kept in that folder.
  struct Case {
    const char* prefs;
    // Whether analytics.jsonl must exist afterwards: `"Analytics": 0` in the save turns the log
    // off, while the progress is still stored.
    bool logged;
  } cases[] = {{R"({"Level": 0})", true}, {R"({"Level": 0, "Analytics": 0})", false}};
  for (const Case& c : cases) {
    fs::path dir = home / "asked";
    // Emptied for each case, otherwise the log written in the first would still be there when the
    // second expects none.
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "prefs.json") << c.prefs;
    Output asked =
        Towline("play --headless --seed 2 --json --prefs " + (dir / "prefs.json").string());
    ASSERT_EQ(asked.code, 0) << asked.out;
    auto race = nlohmann::json::parse(asked.out);
    // The stored level moves from 0 to 1 because the race is won, so seed 2 has to stay a winning
    // one. If a change to the game makes it lose, the test stops here instead of blaming the save.
    ASSERT_EQ(race["result"], "win") << asked.out;
    EXPECT_EQ(nlohmann::json::parse(read(dir / "prefs.json"))["Level"], 1) << c.prefs;
    EXPECT_EQ(fs::exists(dir / "analytics.jsonl"), c.logged) << c.prefs;
  }
  fs::remove_all(home);
}

// The last check compares the complete output of two separate processes, so randomness that does
// not come from the seed shows up as a difference.
TEST(CliTest, InspectPrintsTheLayoutAndTheBotsAfterTheStart) {
  Output o = Towline("inspect --level-file " + Asset("levels/level03.json") + " --seed 1 --start");
  ASSERT_EQ(o.code, 0) << o.out;
  auto j = nlohmann::json::parse(o.out);
  EXPECT_EQ(j["laneCount"], 3);
  EXPECT_EQ(j["lanes"].size(), 3u);
  EXPECT_EQ(j["roadTexture"], 2);
  ASSERT_FALSE(j["cars"].empty());
  EXPECT_EQ(j["cars"][0]["percent"], 0.0);
  // Lanes count from 0, so with the three lanes of this level the valid ones are 0, 1 and 2.
  for (const auto& car : j["cars"]) {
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
  // Five seconds are too few to finish this race, so it stops undecided; a longer `--seconds`
  // could change this value.
  EXPECT_EQ(j["result"], "none");
  EXPECT_EQ(Towline("sim --level 99").code, 1);
}

TEST(CliTest, SimWritesTheMixAndItsStemsAndLoudnessMeasuresThem) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("towline-cli-audio-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string mix = (dir / "mix.wav").string(), stems = (dir / "stems").string();
  Output o = Towline("sim --level 0 --seed 2 --seconds 4 --autopilot --audio " + mix +
                     " --audio-stems " + stems);
  ASSERT_EQ(o.code, 0) << o.out;
  // Four seconds of the race and its start tap's frames: all three the same length.
  auto size = fs::file_size(mix);
  // Four seconds at 48000 frames a second and 4 bytes a frame are 768000 bytes. The file must be
  // larger, as the header and the frames of the start come on top.
  EXPECT_GT(size, 4u * 48000 * 4);
  EXPECT_EQ(fs::file_size(dir / "stems" / "music.wav"), size);
  EXPECT_EQ(fs::file_size(dir / "stems" / "effects.wav"), size);

  // The results come in the order of the arguments: `j[0]` is the mix and `j[1]` the music alone.
  o = Towline("loudness " + mix + " " + stems + "/music.wav");
  ASSERT_EQ(o.code, 0) << o.out;
  auto j = nlohmann::json::parse(o.out);
  ASSERT_EQ(j.size(), 2u);
  // The mix holds the effects as well as the music, so it has to measure louder than the music
  // stem by itself.
  EXPECT_GT(j[0]["integratedLufs"].get<double>(), j[1]["integratedLufs"].get<double>());
  EXPECT_LE(j[0]["truePeakDbfs"].get<double>(), -1);

  // Begins with the right four letters, so a check of those alone would let it through.
  std::ofstream(dir / "not.wav") << "RIFF but not really";
  o = Towline("loudness " + (dir / "not.wav").string());
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.out.find("not.wav: expected a RIFF WAVE header"), std::string::npos) << o.out;
  // A stems folder that is a file is refused before anything is written.
  o = Towline("sim --level 0 --seconds 1 --audio-stems " + mix);
  // `mix` is the WAV file written above, given here where a folder is expected.
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.out.find("not a folder"), std::string::npos) << o.out;
  fs::remove_all(dir);
}

}  // namespace
