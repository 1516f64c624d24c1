#include "engine/file_services.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() /
           ("towline-test-" + std::to_string(getpid()) + "-" +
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
  // "sub" doesn't exist yet: the save has to create the folder as well as the file.
  engine::FilePreferences prefs(dir.path / "sub" / "prefs.json");
  EXPECT_FALSE(prefs.GetInt("Level"));
  EXPECT_TRUE(prefs.loadProblem().empty());
  prefs.SetInt("Level", 4);
  engine::FilePreferences again(dir.path / "sub" / "prefs.json");
  EXPECT_EQ(again.GetInt("Level"), 4);
  EXPECT_FALSE(fs::exists(dir.path / "sub" / "prefs.json.tmp"));
}

TEST(FilePreferencesTest, CorruptFilesReadAsAbsentAndAreReplacedWhole) {
  const std::string corrupt[] = {
      "",
      "{",
      "not json",
      "[1, 2]",
      "{\"Level\": \"three\"}",
      "{\"Level\": 1.5}",
      "{\"Level\": 99999999999}",
      "{\"Level\": 1e400}",
      "\xff\xfe",
      "{\"x\": " + std::string(5000, '[') + std::string(5000, ']') + "}"};
  for (const std::string& text : corrupt) {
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

TEST(FilePreferencesTest, KeysTheGameDoesNotKnowAreKeptWhenItRewritesTheFile) {
  TempDir dir;
  // The front ends keep their settings beside the level; a bad "Level" alone reads as absent.
  const char* files[] = {
      R"({"Level": 3, "Haptics": true, "FrameTime": 0.016, "Sound": {"volume": 0.5}})",
      R"({"Level": "three", "Haptics": false})"};
  for (const char* text : files) {
    dir.Write("prefs.json", text);
    engine::FilePreferences prefs(dir.path / "prefs.json");
    auto before = nlohmann::json::parse(text);
    bool levelOk = before["Level"].is_number_integer();
    EXPECT_EQ(prefs.GetInt("Level"), levelOk ? std::optional<int>(3) : std::nullopt) << text;
    EXPECT_EQ(prefs.loadProblem().empty(), levelOk) << text;
    prefs.SetInt("Level", 4);
    auto after = nlohmann::json::parse(dir.Read("prefs.json"));
    before["Level"] = 4;
    EXPECT_EQ(after, before) << text;
  }
}

#ifndef __EMSCRIPTEN__  // pipes, devices and file size limits are the host system's
// A write that fails leaves the old file as it was, no temporary file, and says why.
TEST(FilePreferencesTest, AFailedSaveIsReportedAndLeavesNothingBehind) {
  TempDir dir;
  dir.Write("prefs.json", R"({"Level": 2})");
  dir.Write("plain", "a file where a folder should be");
  fs::create_directories(dir.path / "folder.json");
  ASSERT_EQ(mkfifo((dir.path / "pipe.json").c_str(), 0644), 0);
  struct Case {
    fs::path file;
    bool fullDisk;
  } cases[] = {{dir.path / "pipe.json", false},
               {dir.path / "folder.json", false},
               {dir.path / "plain" / "prefs.json", false},
               {dir.path / "prefs.json", true}};
  for (const Case& c : cases) {
    engine::FilePreferences prefs(c.file);
    rlimit old{};
    if (c.fullDisk) {
      // A file size limit fails the write the way a full disk does.
      std::signal(SIGXFSZ, SIG_IGN);
      getrlimit(RLIMIT_FSIZE, &old);
      rlimit tiny = old;
      tiny.rlim_cur = 4;
      setrlimit(RLIMIT_FSIZE, &tiny);
    }
    prefs.SetInt("Level", 3);
    if (c.fullDisk) setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(prefs.failedSaves(), 1) << c.file;
    EXPECT_NE(prefs.saveProblem().find("not saved"), std::string::npos) << prefs.saveProblem();
    EXPECT_EQ(prefs.GetInt("Level"), 3);  // kept for this run
  }
  // No temporary file is left behind.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path)) names.insert(e.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"folder.json", "pipe.json", "plain", "prefs.json"}));
  EXPECT_EQ(dir.Read("prefs.json"), R"({"Level": 2})");
  EXPECT_TRUE(fs::is_directory(dir.path / "folder.json"));
  EXPECT_TRUE(fs::is_fifo(dir.path / "pipe.json"));
}

// Only a file that was read and found damaged may be replaced. One that could not be read is
// the user's as it stands: the run keeps its progress in memory and says so.
TEST(FilePreferencesTest, AFileThatCouldNotBeReadIsNeverWrittenOver) {
  TempDir dir;
  const std::string big = "{\"Level\": 3, \"pad\": \"" + std::string(2 << 20, 'x') + "\"}";
  struct Case {
    std::string name, text;
    mode_t mode;
  } cases[] = {{"locked.json", R"({"Level": 3})", 0}, {"big.json", big, 0644}};
  for (const Case& c : cases) {
    if (c.mode == 0 && geteuid() == 0) continue;  // permissions do not stop root
    dir.Write(c.name, c.text);
    fs::permissions(dir.path / c.name, static_cast<fs::perms>(c.mode));
    engine::FilePreferences prefs(dir.path / c.name);
    EXPECT_NE(prefs.loadProblem().find("in memory only"), std::string::npos) << prefs.loadProblem();
    prefs.SetInt("Level", 4);
    EXPECT_EQ(prefs.failedSaves(), 1) << c.name;
    EXPECT_NE(prefs.saveProblem().find("left as it is"), std::string::npos) << prefs.saveProblem();
    EXPECT_EQ(prefs.GetInt("Level"), 4);
    fs::permissions(dir.path / c.name, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(dir.Read(c.name), c.text) << c.name;
  }
}

// A damaged value costs that value alone; the level and the keys the game does not read are
// written back as they were.
TEST(FilePreferencesTest, ADamagedKeyReadsAsItsDefaultAndTheOthersAreKept) {
  TempDir dir;
  dir.Write("prefs.json", R"({"Level": 4, "Sound": "on", "Theme": [1]})");
  engine::FilePreferences prefs(dir.path / "prefs.json", {"Level", "Sound"});
  EXPECT_EQ(prefs.GetInt("Level"), 4);
  EXPECT_FALSE(prefs.GetInt("Sound"));
  EXPECT_NE(prefs.loadProblem().find("\"Sound\""), std::string::npos) << prefs.loadProblem();
  prefs.SetInt("Haptics", 0);
  EXPECT_EQ(nlohmann::json::parse(dir.Read("prefs.json")),
            nlohmann::json::parse(R"({"Level": 4, "Haptics": 0, "Theme": [1]})"));
}

// Two writers of one file at once (three games saving one prefs file) each write a temporary
// file of their own: the last rename wins whole, and nothing is left behind.
TEST(DurableFileTest, WritersOfOneFileAtOnceDoNotShareATemporaryFile) {
  TempDir dir;
  fs::path target = dir.path / "prefs.json";
  engine::DurableFile a, b;
  ASSERT_EQ(a.Open(target), "");
  ASSERT_EQ(b.Open(target), "");
  a.Write("{\"Level\": 1}");
  b.Write("{\"Level\": 2}");
  EXPECT_EQ(a.Commit(), "");
  EXPECT_EQ(b.Commit(), "");
  EXPECT_EQ(dir.Read("prefs.json"), "{\"Level\": 2}");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
  // Given up: the target as it was.
  engine::DurableFile c;
  ASSERT_EQ(c.Open(target), "");
  c.Write("half");
  c.Abandon();
  EXPECT_EQ(dir.Read("prefs.json"), "{\"Level\": 2}");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

// The message names the real cause: the folder that could not be made, not a temporary file.
TEST(DurableFileTest, AFolderThatCannotBeMadeIsNamedWithItsCause) {
  TempDir dir;
  dir.Write("plain", "a file where a folder should be");
  struct Case {
    fs::path file;
    std::string says;
  } cases[] = {
      {dir.path / "plain" / "sub" / "prefs.json", "a file stands where a folder should be"},
      // Nobody, root included, may make a folder here.
      {"/sys/towline-test/prefs.json", "cannot create the folder /sys/towline-test ("}};
  for (const Case& c : cases) {
    engine::FilePreferences prefs(c.file);
    prefs.SetInt("Level", 1);
    EXPECT_NE(prefs.saveProblem().find(c.says), std::string::npos) << prefs.saveProblem();
    EXPECT_EQ(prefs.saveProblem().find("No such file"), std::string::npos) << prefs.saveProblem();
    EXPECT_EQ(prefs.saveProblem().find(".tmp"), std::string::npos) << prefs.saveProblem();
  }
}

TEST(FilePreferencesTest, AWriteThroughASymbolicLinkReplacesTheFileItNames) {
  TempDir dir;
  dir.Write("real.json", R"({"Level": 1})");
  fs::create_symlink("real.json", dir.path / "prefs.json");
  engine::FilePreferences prefs(dir.path / "prefs.json");
  EXPECT_EQ(prefs.GetInt("Level"), 1);
  prefs.SetInt("Level", 2);
  EXPECT_TRUE(prefs.saveProblem().empty()) << prefs.saveProblem();
  EXPECT_TRUE(fs::is_symlink(dir.path / "prefs.json"));
  EXPECT_EQ(nlohmann::json::parse(dir.Read("real.json"))["Level"], 2);
}

TEST(FileAnalyticsTest, AReportIntoAPipeWithoutAReaderIsDroppedNotWaitedFor) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir.path / "analytics.jsonl").c_str(), 0644), 0);
  engine::FileAnalytics a(dir.path / "analytics.jsonl", [] { return 0.0; });
  a.GameStarted("0");  // returns at once
  EXPECT_TRUE(fs::is_fifo(dir.path / "analytics.jsonl"));
}

TEST(ReadTextFileTest, RefusesWhatIsNotASmallRegularFileWithoutReadingIt) {
  TempDir dir;
  dir.Write("ok.json", "{}");
  // One byte over the limit of 100 passed below.
  dir.Write("big.json", std::string(101, 'x'));
  // The link names itself, so following it never reaches a file.
  fs::create_symlink("loop.json", dir.path / "loop.json");
  fs::create_directories(dir.path / "folder.json");
  // Opening a pipe with no writer for reading normally blocks, so a reader that opened it before
  // checking its type would hang here.
  ASSERT_EQ(mkfifo((dir.path / "pipe.json").c_str(), 0644), 0);
  struct Case {
    fs::path file;
    const char* error;  // "" when read
  } cases[] = {{dir.path / "ok.json", ""},
               {dir.path / "missing.json", "does not exist"},
               {dir.path / "big.json", "too large"},
               {dir.path / "loop.json", "symbolic link loop"},
               {dir.path / "folder.json", "is a directory"},
               {dir.path / "pipe.json", "not a regular file"},
               {"/dev/zero", "not a regular file"}};
  for (const Case& c : cases) {
    engine::FileText t = engine::ReadTextFile(c.file, 100);
    EXPECT_NE(t.error.find(c.error), std::string::npos) << c.file << ": " << t.error;
    // Compared as flags: a refused file must give a reason, and a file that was read must give
    // none.
    EXPECT_EQ(t.error.empty(), std::string(c.error).empty()) << c.file;
  }
  EXPECT_EQ(engine::ReadTextFile(dir.path / "ok.json", 100).text, "{}");
  EXPECT_TRUE(engine::ReadTextFile(dir.path / "missing.json", 100).missing);
}

#endif

TEST(FileAnalyticsTest, AppendsOneJsonLinePerReport) {
  TempDir dir;
  double now = 1.5;
  // The clock captures now by reference, so assigning to it moves the time between reports.
  engine::FileAnalytics a(dir.path / "analytics.jsonl", [&] { return now; });
  a.GameStarted("3");
  now = 42;
  a.GameFinished(true, 0);
  // Keys come out in alphabetical order, not argument order, and a whole double still prints as
  // 42.0.
  EXPECT_EQ(dir.Read("analytics.jsonl"),
            "{\"event\":\"game_started\",\"level\":\"3\",\"time\":1.5}\n"
            "{\"event\":\"game_finished\",\"score\":0,\"time\":42.0,\"win\":true}\n");
}

TEST(FileAnalyticsTest, AFullLogMovesAsideSoTheTwoFilesStayBounded) {
  TempDir dir;
  double now = 0;
  engine::FileAnalytics a(
      dir.path / "analytics.jsonl", [&] { return now; }, 200);
  for (int i = 0; i < 40; ++i, now += 1) a.GameStarted(std::to_string(i));
  for (const char* name : {"analytics.jsonl", "analytics.jsonl.1"}) {
    std::string text = dir.Read(name);
    EXPECT_GT(text.size(), 0u) << name;
    EXPECT_LE(text.size(), 200u) << name;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      EXPECT_TRUE(nlohmann::json::accept(line)) << name << ": " << line;  // whole lines only
  }
  // The newest report is in the current file, the one before the move in the older.
  EXPECT_NE(dir.Read("analytics.jsonl").find("\"level\":\"39\""), std::string::npos);
  EXPECT_EQ(dir.Read("analytics.jsonl.1").back(), '\n');
}

}  // namespace
