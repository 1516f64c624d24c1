// Pictures made by `towline shot`, checked for facts rather than against golden images.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include <nlohmann/json.hpp>

#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include "engine/scene.h"
#include "engine/ui.h"
#include "engine/ui_input.h"
#include "platform/headless/game_host.h"

namespace {

namespace fs = std::filesystem;

// What one run of the binary left behind. The code stays -1 unless the command exits normally, and
// the report and the picture are filled in just for exit code 0, so a test has to assert the code
// before it reads either.
struct Shot {
  int code = -1;
  std::string output;
  nlohmann::json report;
  int width = 0, height = 0;
  // Three bytes a pixel, rows from the top down, with no padding between rows; At relies on this
  // layout.
  std::vector<unsigned char> rgb;

  // Colour of the pixel under a point, channels from 0 to 1. Points outside are clamped to the
  // border, so a sample slightly off the edge reads the nearest pixel. It needs a loaded picture,
  // at least one pixel wide and high.
  engine::Vec3 At(float x, float y) const {  // y from the top, as in the picture
    int ix = std::clamp(int(x), 0, width - 1), iy = std::clamp(int(y), 0, height - 1);
    // The row is widened before the multiplication. In a picture 390 wide, pixel (10, 2) starts at
    // byte (2 * 390 + 10) * 3 = 2370.
    const unsigned char* p = &rgb[(std::size_t(iy) * width + ix) * 3];
    return engine::Vec3(p[0], p[1], p[2]) / 255.f;
  }
};

// Path for a test's file in this process's own folder, which is made on demand. Tests reuse names
// such as "result.json", so a file has to be read before the next shot under the same name
// overwrites it.
fs::path Out(const std::string& name) {
  // One folder per run: runs from other checkouts may share the machine's temp folder.
  static const fs::path dir =
      fs::temp_directory_path() / ("towline-shot-tests-" + std::to_string(getpid()));
  fs::create_directories(dir);
  return dir / name;
}

// Runs the command through the shell and waits for it, then reads its printed report and the
// picture it wrote. The arguments go in as written, so one string can hold several options.
Shot TakeShot(const std::string& args, const fs::path& out) {
  std::string cmd =
      std::string(TOWLINE_BINARY) + " shot " + args + " --out " + out.string() + " 2>&1";
  // Error output is merged into the same text, because the usage-error test looks for its messages
  // there. It also means a successful run must print nothing but its JSON, or the report comes
  // back as discarded.
  Shot s;
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 4096> buf{};
  while (p && fgets(buf.data(), buf.size(), p)) s.output += buf.data();
  // pclose gives a wait status, not an exit code, so it is unpacked below. If the command could
  // not be started, the -1 does not count as a normal exit and the code stays -1.
  int status = p ? pclose(p) : -1;
  s.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Leaving here also keeps a picture of the same name from an earlier shot from being loaded as
  // this one's.
  if (s.code != 0) return s;
  // Parsing without exceptions: text that is not JSON gives a discarded value instead of ending
  // the test with a throw.
  s.report = nlohmann::json::parse(s.output, nullptr, false);
  int n = 0;
  // The final 3 asks for RGB whatever the file holds, which At's stride depends on; n receives the
  // file's own channel count and is not used.
  unsigned char* data = stbi_load(out.string().c_str(), &s.width, &s.height, &n, 3);
  if (data) s.rgb.assign(data, data + std::size_t(s.width) * s.height * 3);
  stbi_image_free(data);
  return s;
}

// Straight-line distance between colours, limit included. A tolerance of 0.2 allows 0.2 in a
// single channel, or about 0.115 in all three at once.
bool Near(engine::Vec3 a, engine::Vec3 b, float tolerance) {
  return glm::length(a - b) <= tolerance;
}

// Blue sky or a white cloud in it.
// Sky in any level's looks or a cloud: bright, and either coloured or near white.
bool Sky(engine::Vec3 c) {
  float hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
  // A blue of (0.5, 0.7, 0.95) passes by its spread of 0.45 and a cloud at 0.9 all round by its
  // lowest channel, while a flat grey of 0.7 fails both.
  return hi > 0.6f && (hi - lo > 0.08f || lo > 0.75f);
}
// Asphalt or its paint: no hue to speak of.
bool RoadGrey(engine::Vec3 c) {
  float hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
  // The lower limit keeps near-black out. White passes, as road paint must, so this can't tell
  // paint from a cloud: it has to be asked about points below the horizon.
  return hi - lo < 0.1f && hi > 0.1f;
}

// The start button of the menu as the UI model places it on a screen of this size.
engine::ScreenRect StartButton(int width, int height, engine::Vec4& color) {
  // Builds the game in this process and asks its UI model, so the picture from the separate binary
  // is checked against a second source. The colour is written only when the button is found;
  // otherwise the test is failed and an empty rectangle returned. The rectangle's y runs from the
  // bottom, hence the callers' height minus y.
  content::Problems problems;
  headless::HostOptions o;
  o.assetsDir = fs::path(TOWLINE_SOURCE_DIR) / "assets";
  o.level = 0;
  auto host = headless::GameHost::Create(o, problems);
  EXPECT_TRUE(host) << problems.list().size();
  // The button is picked by its action, so a change of label does not break the search.
  for (engine::UIButton* b : host->scene().FindObjectsOfType<engine::UIButton>())
    if (b->action == "UIManager.StartGame") {
      color = b->color;
      return engine::ScreenRectOf(*b, width, height);
    }
  ADD_FAILURE() << "no start button";
  return {};
}

TEST(Shot, TheStartButtonIsDrawnWhereTheUiModelPutsIt) {
  for (auto [w, h] : {std::pair{1080, 1920}, std::pair{360, 640}, std::pair{1280, 720}}) {
    std::string size = std::to_string(w) + "x" + std::to_string(h);
    Shot s = TakeShot("--level 0 --at menu --size " + size, Out("menu-" + size + ".png"));
    ASSERT_EQ(s.code, 0) << s.output;
    ASSERT_EQ(s.width, w);
    engine::Vec4 colour;
    engine::ScreenRect r = StartButton(w, h, colour);
    engine::Vec3 button(colour);
    // Inside the button beside its label, and past each end of it.
    float y = h - r.centre.y, inner = r.size.x * 0.44f, outer = r.size.x * 0.56f;
    // The button ends at 0.5 of its width from the centre, so the samples lie 6% of the width
    // inside and outside its ends. For one 200 wide that is 88 and 112 from the centre, with the
    // end at 100.
    for (float dx : {-inner, inner})
      EXPECT_TRUE(Near(s.At(r.centre.x + dx, y), button, 0.2f)) << size << " dx " << dx;
    for (float dx : {-outer, outer})
      EXPECT_FALSE(Near(s.At(r.centre.x + dx, y), button, 0.2f)) << size << " dx " << dx;
    // Half the height reaches the top edge, so 0.7 of it lands a fifth of the button's height
    // above.
    EXPECT_FALSE(Near(s.At(r.centre.x - inner, y - r.size.y * 0.7f), button, 0.2f)) << size;
  }
}

TEST(Shot, MidRaceTheRoadLiesUnderThePlayerTheSkyAboveTheHorizonAndThePlayerWhereItIs) {
  for (auto [w, h] : {std::pair{1080, 1920}, std::pair{360, 640}}) {
    std::string size = std::to_string(w) + "x" + std::to_string(h);
    Shot s = TakeShot("--level 3 --seed 3 --autopilot --at 4 --size " + size,
                      Out("race-" + size + ".png"));
    ASSERT_EQ(s.code, 0) << s.output;
    ASSERT_EQ(s.report["phase"], "race");
    const auto& player = s.report["player"];
    ASSERT_TRUE(player["alive"].get<bool>());
    float px = player["x"], py = player["y"], horizon = s.report["horizonY"];
    // Picture y grows downward, so a larger value means the rider is below the horizon.
    ASSERT_GT(py, horizon);
    // The rider's shirt in the player's blue (it varies with light and shade).
    int blue = 0;
    for (float dx : {-2.f, 0.f, 2.f})
      for (float dy : {-2.f, 0.f, 2.f}) {
        // The offsets shrink with the picture, so the samples stay on the shirt: 2 pixels at 1080
        // wide become about 0.67 at 360.
        engine::Vec3 c = s.At(px + dx * w / 1080, py + dy * w / 1080);
        blue += c.b > c.r + 0.25f && c.g > c.r + 0.1f;
      }
    // Three of the nine samples may miss, for a fold in shade or an edge.
    EXPECT_GE(blue, 6) << size << " at " << px << "," << py;
    // Road between the camera and the rider, under it on the screen.
    float below = py + (h - py) * 0.6f;
    // The sample lies 60% of the way from the rider to the bottom edge: with the rider at 400 of
    // 640, at 544.
    EXPECT_TRUE(RoadGrey(s.At(px, below))) << size;
    // Sky between the horizon and the top bar.
    int sky = 0;
    for (float x : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}) sky += Sky(s.At(w * x, horizon * 0.6f));
    // One of the five samples may hit something other than sky.
    EXPECT_GE(sky, 4) << size;
  }
}

TEST(Shot, TheSameRaceGivesTheSamePictureAlsoFromItsRecording) {
  auto bytes = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // A casual race's recording matches only if the shot played at that skill too.
  for (const std::string race :
       {"--level 4 --seed 7 --autopilot", "--level 1 --seed 2 --autopilot --skill casual"}) {
    SCOPED_TRACE(race);
    const std::string at = " --at 9 --size 270x480";
    Shot a = TakeShot(race + at, Out("same-a.png")), b = TakeShot(race + at, Out("same-b.png"));
    ASSERT_EQ(a.code, 0) << a.output;
    ASSERT_EQ(b.code, 0) << b.output;
    // The files are compared whole, so the image encoding has to be repeatable as well as the
    // drawing.
    EXPECT_EQ(bytes(Out("same-a.png")), bytes(Out("same-b.png")));
    // The race's recording replays the same frames, so the same moment looks the same.
    fs::path recording = Out("race.json");
    // The recording runs to 12 seconds, past the 9 at which the pictures are taken, so the replay
    // has input up to that moment.
    std::string sim = std::string(TOWLINE_BINARY) + " sim " + race + " --seconds 12 --record " +
                      recording.string() + " > /dev/null";
    ASSERT_EQ(std::system(sim.c_str()), 0);
    // No level, seed or skill is passed here: they have to come from the recording.
    Shot c = TakeShot("--input " + recording.string() + at, Out("same-c.png"));
    ASSERT_EQ(c.code, 0) << c.output;
    // Comparing the frame number first separates a replay that stopped at another moment from one
    // that drew the same moment differently.
    EXPECT_EQ(c.report["frame"], a.report["frame"]);
    EXPECT_EQ(bytes(Out("same-c.png")), bytes(Out("same-a.png")));
  }
}

// A file that is absent or malformed gives a discarded value, not an exception.
nlohmann::json ReadJson(const fs::path& p) {
  std::ifstream in(p);
  return nlohmann::json::parse(in, nullptr, false);
}

// Copies of the matching items in the report's order, empty if there are none. The report must
// have "items", and each item a "kind", as a const lookup of an absent key is not allowed.
std::vector<nlohmann::json> ItemsOfKind(const nlohmann::json& report, const std::string& kind) {
  std::vector<nlohmann::json> out;
  for (const auto& item : report["items"])
    if (item["kind"] == kind) out.push_back(item);
  return out;
}

// The report gives channels from 0 to 255; this brings them to the 0 to 1 that Near and the
// materials use.
engine::Vec3 Rgb(const nlohmann::json& c) {
  return engine::Vec3(c[0].get<float>(), c[1].get<float>(), c[2].get<float>()) / 255.f;
}

TEST(ShotReport, TextsCarryTheirColourAndTheBackdropMeasuredWithoutThem) {
  fs::path report = Out("menu-report.json");
  Shot s = TakeShot("--level 0 --at menu --size 390x844 --report " + report.string(),
                    Out("menu-report.png"));
  ASSERT_EQ(s.code, 0) << s.output;
  nlohmann::json j = ReadJson(report);
  ASSERT_FALSE(j.is_discarded());
  EXPECT_EQ(j["screen"], "menu");
  EXPECT_TRUE(j["camera"]["aboveRoad"].get<bool>());
  engine::Vec4 colour;
  engine::ScreenRect start = StartButton(390, 844, colour);
  bool sawLabel = false;
  for (const auto& t : ItemsOfKind(j, "text")) {
    const auto& r = t["rect"];
    // A rectangle is left, top, width, height in pixels from the top left corner, so the UI
    // model's centre is flipped with 844 minus y before the two are compared.
    float cx = r[0].get<float>() + r[2].get<float>() / 2,
          cy = r[1].get<float>() + r[3].get<float>() / 2;
    // The start button's label: what lies behind it is the button, not the label's own white.
    if (std::fabs(cx - start.centre.x) < 20 && std::fabs(cy - (844 - start.centre.y)) < 20) {
      // Without this flag the test would pass if no text lay on the button at all.
      sawLabel = true;
      EXPECT_TRUE(Near(Rgb(t["backdrop"]), engine::Vec3(colour), 0.12f)) << t.dump();
      EXPECT_FALSE(Near(Rgb(t["color"]), Rgb(t["backdrop"]), 0.3f)) << t.dump();
    }
    EXPECT_FALSE(t["text"].get<std::string>().empty());
  }
  EXPECT_TRUE(sawLabel) << j.dump();
  EXPECT_GE(ItemsOfKind(j, "button").size(), 2u) << j.dump();
  EXPECT_EQ(ItemsOfKind(j, "hint").size(), 1u) << j.dump();
}

// A moment a van the player has just passed lies under the camera: it is drawn see-through,
// and the largest car drawn solid covers at most a quarter of the phone's screen.
TEST(ShotReport, ACarUnderTheCameraIsSeeThroughAndNoSolidCarCoversAQuarter) {
  fs::path report = Out("car-cover-report.json");
  // The moment belongs to this level, seed and skill together. A change in how the race plays can
  // move the van away from the camera, and then another moment has to be found.
  Shot s = TakeShot(
      "--level 2 --seed 2 --autopilot --skill casual --at 15.92 --size 390x844 "
      "--report " +
          report.string(),
      Out("car-cover.png"));
  ASSERT_EQ(s.code, 0) << s.output;
  nlohmann::json j = ReadJson(report);
  ASSERT_TRUE(j.contains("cars")) << j.dump();
  EXPECT_GE(j["cars"]["seeThrough"].get<int>(), 1) << j["cars"].dump();
  EXPECT_LE(j["cars"]["largestShare"].get<float>(), 0.25f) << j["cars"].dump();
}

TEST(ShotReport, ARaceListsThePlayersTowLineWithItsWidthAndTheRidersTags) {
  fs::path report = Out("race-report.json");
  Shot s =
      TakeShot("--level 2 --seed 3 --autopilot --at 5 --size 390x844 --report " + report.string(),
               Out("race-report.png"));
  ASSERT_EQ(s.code, 0) << s.output;
  // The player has to be on a tow at this moment, or the line counted below would not be expected.
  ASSERT_TRUE(s.report["player"]["towed"].get<bool>()) << s.output;
  nlohmann::json j = ReadJson(report);
  EXPECT_EQ(j["screen"], "race");
  EXPECT_TRUE(j["camera"]["aboveRoad"].get<bool>());
  int players = 0;
  for (const auto& line : ItemsOfKind(j, "towLine")) {
    ASSERT_TRUE(line.contains("rider")) << line.dump();
    const auto& r = line["rect"];
    EXPECT_GE(r[0].get<float>(), 0);
    // Half a pixel is left for rounding at the right edge.
    EXPECT_LE(r[0].get<float>() + r[2].get<float>(), 390.5f);
    EXPECT_GT(line["widthPx"].get<float>(), 0) << line.dump();
    players += line["rider"] == "player";
  }
  EXPECT_EQ(players, 1) << j.dump();
  for (const auto& tag : ItemsOfKind(j, "nameTag")) {
    // A tag shows its rider's name as its text, and the player gets no tag.
    EXPECT_EQ(tag["rider"], tag["text"]);
    EXPECT_NE(tag["rider"], "player");
  }
}

// Runs the simulator on the same race, to give the tests values to hold the picture's report
// against. Error output is left out of the text here, unlike in TakeShot, and the exit code is
// dropped, so a failed run shows as a discarded value.
nlohmann::json Sim(const std::string& race) {
  std::string cmd = std::string(TOWLINE_BINARY) + " sim " + race;
  std::string text;
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 4096> buf{};
  while (p && fgets(buf.data(), buf.size(), p)) text += buf.data();
  if (p) pclose(p);
  return nlohmann::json::parse(text, nullptr, false);
}

// On each screen a player brings (a W x H picture is a W x H CSS page), the buttons are tall
// enough for a finger and every text, name tags too, big enough to read.
TEST(ShotReport, OnEveryScreenSizeButtonsAreTappableAndTextsReadable) {
  for (const char* size : {"320x568", "360x780", "390x844", "844x390", "1280x800"}) {
    for (const char* at : {"menu", "3"}) {
      const std::string name = std::string("sizes-") + size + "-" + at;
      fs::path report = Out(name + ".json");
      Shot s = TakeShot(std::string("--level 0 --seed 1 --autopilot --at ") + at + " --size " +
                            size + " --report " + report.string(),
                        Out(name + ".png"));
      ASSERT_EQ(s.code, 0) << s.output;
      nlohmann::json j = ReadJson(report);
      int buttons = 0, texts = 0;
      for (const auto& item : j["items"]) {
        const std::string where = name + ": " + item.dump();
        if (item["kind"] == "button") {
          ++buttons;
          EXPECT_GE(item["rect"][3].get<float>(), 44.f) << where;
        }
        // Chosen by the font size rather than the kind, so labels, tags and popups are all held to
        // the 12 pixel minimum.
        if (item.contains("fontPx")) {
          ++texts;
          EXPECT_GE(item["fontPx"].get<float>(), 12.f) << where;
        }
      }
      EXPECT_GT(texts, 0) << name;
      // Buttons are demanded in the menu alone; a race may have none, and then the height check
      // has nothing to test.
      if (std::string(at) == "menu") {
        EXPECT_GT(buttons, 0) << name;
      }
    }
  }
}

// First item whose text matches exactly, or null. The pointer goes into the report, so it is valid
// only while that report lives unchanged.
const nlohmann::json* TextItem(const nlohmann::json& report, const std::string& text) {
  for (const auto& item : report["items"])
    if (item.value("text", "") == text) return &item;
  return nullptr;
}

TEST(ShotReport, TheResultPanelTellsThePlaceAmongTheLeadersTheTimeAndTheGap) {
  struct Case {
    std::string race, headline, gapEnds;
  };
  // One race for each ending of the gap line: a win, a loss measured in seconds, one in metres,
  // and a player who did not reach the finish.
  const Case cases[] = {
      {"--level 1 --seed 1 --autopilot --skill novice", "YOU WIN!!!", " AHEAD OF 2ND"},
      {"--level 2 --seed 1 --autopilot --skill novice", "YOU LOSE!!!", " s BEHIND 1ST"},
      {"--level 0 --seed 43 --autopilot --skill novice", "YOU LOSE!!!", " m BEHIND 1ST"},
      {"--level 0 --seed 56 --autopilot --skill novice", "YOU LOSE!!!", " m FROM THE FINISH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.race);
    nlohmann::json sim = Sim(c.race);
    ASSERT_FALSE(sim.is_discarded());
    fs::path report = Out("result.json");
    Shot s = TakeShot(c.race + " --at gameover --size 390x844 --report " + report.string(),
                      Out("result.png"));
    ASSERT_EQ(s.code, 0) << s.output;
    nlohmann::json j = ReadJson(report);
    EXPECT_EQ(j["screen"], "gameover");
    EXPECT_TRUE(TextItem(j, c.headline)) << j.dump();
    // The leaders by name in their places, the player's own row in a colour of its own.
    int place = sim["place"];
    std::vector<std::pair<std::string, int>> leaders;
    // Bots in the first three places are looked up by name; the player is left out because its row
    // reads "YOU".
    for (const auto& r : sim["standings"])
      if (r["place"].get<int>() <= 3 && r["kind"] == "bot")
        leaders.push_back({r["name"], r["place"]});
    const nlohmann::json* you = TextItem(j, "YOU");
    ASSERT_TRUE(you) << j.dump();
    for (const auto& [name, at] : leaders) {
      const nlohmann::json* other = TextItem(j, name);
      ASSERT_TRUE(other) << name;
      EXPECT_NE((*other)["color"], (*you)["color"]);
      // Two comparisons that must agree: a row is higher on the card exactly when its place is
      // better. For a player in 2nd, the winner's y is smaller and 1 < 2, while the 3rd's is
      // larger and 3 < 2 is false.
      EXPECT_EQ((*other)["rect"][1].get<float>() < (*you)["rect"][1].get<float>(), at < place)
          << name;
    }
    const nlohmann::json* placeText = TextItem(j, std::to_string(place));
    ASSERT_TRUE(placeText);
    EXPECT_NEAR((*placeText)["rect"][1].get<float>(), (*you)["rect"][1].get<float>(), 4.f);
    // With the player in the first three, no text may be a bare "4", so the card lists no fourth
    // rider.
    EXPECT_EQ(TextItem(j, "4") != nullptr, place >= 4);
    // The race time as the simulator counts it, to the frame or so.
    std::string time;
    std::string gap;
    // The time is found by how its text starts and the gap by how it ends, with at least one
    // character demanded before the ending so that a bare unit does not count.
    for (const auto& item : j["items"]) {
      std::string t = item.value("text", "");
      if (t.rfind("TIME ", 0) == 0) time = t.substr(5);
      if (t.size() > c.gapEnds.size() &&
          t.compare(t.size() - c.gapEnds.size(), c.gapEnds.size(), c.gapEnds) == 0)
        gap = t;
    }
    int minutes = 0;
    double seconds = 0;
    // Both numbers have to be read: "1:05.30" gives 1 and 5.3, compared as 65.3 seconds.
    ASSERT_EQ(std::sscanf(time.c_str(), "%d:%lf", &minutes, &seconds), 2) << time;
    EXPECT_NEAR(minutes * 60 + seconds, sim["seconds"].get<double>(), 0.5);
    EXPECT_FALSE(gap.empty()) << j.dump();
    // Nothing of the race lies over the panel.
    EXPECT_TRUE(ItemsOfKind(j, "nameTag").empty());
    EXPECT_TRUE(ItemsOfKind(j, "marker").empty());
  }
}

TEST(ShotReport, AFallIsSeenFromAboveTheRoadWithoutThePlayersMarksAndThePanelRisesIntoPlace) {
  // Off the road's side, on two levels (no race of the seeds tried falls into a gap now).
  for (const std::string race : {"--level 0 --seed 56 --autopilot --skill novice",
                                 "--level 3 --seed 8 --autopilot --skill novice"}) {
    SCOPED_TRACE(race);
    nlohmann::json sim = Sim(race);
    // Confirms that this seed still ends in the player's death, without which the rest would test
    // another ending.
    ASSERT_EQ(sim["events"]["deaths"]["player"], 1) << sim.dump();
    // The simulator's seconds run a quarter of a second past the race's end.
    double justAfter = sim["seconds"].get<double>() - 0.15;
    // If the simulator says 20.25, the race ended at 20.0 and the early shot is taken at 20.10, a
    // tenth of a second into the panel's rise.
    fs::path early = Out("fall-early.json"), settled = Out("fall-settled.json");
    Shot a = TakeShot(
        race + " --at " + std::to_string(justAfter) + " --size 390x844 --report " + early.string(),
        Out("fall-early.png"));
    Shot b = TakeShot(race + " --at gameover --size 390x844 --report " + settled.string(),
                      Out("fall-settled.png"));
    ASSERT_EQ(a.code, 0) << a.output;
    ASSERT_EQ(b.code, 0) << b.output;
    nlohmann::json ja = ReadJson(early), jb = ReadJson(settled);
    for (const nlohmann::json* j : {&ja, &jb}) {
      EXPECT_EQ((*j)["screen"], "gameover");
      EXPECT_TRUE((*j)["camera"]["aboveRoad"].get<bool>()) << j->dump();
      EXPECT_TRUE(ItemsOfKind(*j, "marker").empty());
      // Bots may still be towing after the fall, so lines are allowed as long as none is the
      // player's.
      for (const auto& line : ItemsOfKind(*j, "towLine"))
        EXPECT_NE(line.value("rider", ""), "player");
    }
    // Shown from the race's end, still on its way up a moment later.
    const nlohmann::json* comingIn = TextItem(ja, "YOU LOSE!!!");
    const nlohmann::json* inPlace = TextItem(jb, "YOU LOSE!!!");
    ASSERT_TRUE(comingIn && inPlace);
    // Larger y is lower on the screen: the early headline has to be more than 200 pixels below its
    // final place.
    EXPECT_GT((*comingIn)["rect"][1].get<float>(), (*inPlace)["rect"][1].get<float>() + 200);
  }
}

// A material's colour as its file states it. It is not divided by 255 as in Rgb, since these
// channels are already on the 0 to 1 scale.
engine::Vec3 MaterialColour(const std::string& name) {
  nlohmann::json m = ReadJson(fs::path(TOWLINE_SOURCE_DIR) / "assets" / "materials.json");
  const auto& c = m[name]["color"];
  return {c[0].get<float>(), c[1].get<float>(), c[2].get<float>()};
}

TEST(ShotReport, TowLinesAreWideNearTheCameraThePlayersInItsOwnColourEachBotsInItsLooks) {
  // Towing a bot, towing a car, and bots' lines beside the player's.
  const char* const moments[] = {"--level 1 --seed 1 --autopilot --at 5",
                                 "--level 1 --seed 1 --autopilot --at 14",
                                 "--level 2 --seed 3 --autopilot --at 5"};
  std::vector<engine::Vec3> looks;
  for (const char* m :
       {"bot_red", "bot_green", "bot_yellow", "bot_purple", "bot_orange", "bot_pink"})
    looks.push_back(MaterialColour(m));
  int bots = 0, near = 0;
  for (const char* moment : moments) {
    SCOPED_TRACE(moment);
    fs::path report = Out("lines.json");
    Shot s = TakeShot(std::string(moment) + " --size 390x844 --report " + report.string(),
                      Out("lines.png"));
    ASSERT_EQ(s.code, 0) << s.output;
    nlohmann::json j = ReadJson(report);
    // A negative colour can't come from a report, so it marks that no line of the player's was
    // found. This pass runs before the checks because a bot's line may be listed first.
    engine::Vec3 mine(-1);
    for (const auto& line : ItemsOfKind(j, "towLine"))
      if (line["rider"] == "player") mine = Rgb(line["color"]);
    ASSERT_GE(mine.r, 0) << j.dump();
    for (const auto& line : ItemsOfKind(j, "towLine")) {
      // The player's own lines count here too, as the width rule holds for all riders.
      if (line["nearDistance"].get<float>() <= 15) {
        ++near;
        EXPECT_GE(line["widthPx"].get<float>(), 4) << line.dump();
      }
      if (line["rider"] == "player") continue;
      ++bots;
      engine::Vec3 c = Rgb(line["color"]);
      EXPECT_FALSE(Near(c, mine, 0.25f)) << line.dump();
      // The line may match any of the six looks; it is not tied to that particular bot's. The
      // small tolerance covers rounding to 255 steps.
      EXPECT_TRUE(std::any_of(looks.begin(), looks.end(), [&](engine::Vec3 l) {
        return Near(l, c, 0.02f);
      })) << line.dump();
    }
  }
  // These minimums keep the test from passing on moments that show no bots' lines or none close
  // by.
  EXPECT_GE(bots, 2);
  EXPECT_GE(near, 3);
}

// Relative luminance as the web contrast rules define it: the sRGB curve is undone before the
// channels are weighted, giving 0 for black and 1 for white. A mid grey of 0.5 comes to about
// 0.214, not 0.5.
float Luminance(engine::Vec3 c) {
  auto lin = [](float v) {
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
  };
  return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}

TEST(ShotReport, PopupsAndHintsStandOnABackdropTheyContrastWithAndPopupsRiseNearTheRider) {
  const char* const moments[] = {"--level 0 --seed 1 --autopilot --at 3",
                                 "--level 2 --seed 3 --autopilot --at 6",
                                 "--level 2 --seed 2 --autopilot --at 7"};
  int popups = 0, hints = 0;
  for (const char* moment : moments) {
    SCOPED_TRACE(moment);
    fs::path report = Out("popups.json");
    Shot s = TakeShot(std::string(moment) + " --size 390x844 --report " + report.string(),
                      Out("popups.png"));
    ASSERT_EQ(s.code, 0) << s.output;
    nlohmann::json j = ReadJson(report);
    for (const char* kind : {"popup", "hint"})
      for (const auto& t : ItemsOfKind(j, kind)) {
        (std::string(kind) == "popup" ? popups : hints)++;
        float a = Luminance(Rgb(t["color"])), b = Luminance(Rgb(t["backdrop"]));
        // The ratio runs from 1 for equal colours to 21 for black on white. White on the 0.5 grey
        // gives 1.05 / 0.264, about 4: enough for text 18 pixels high or more, too little for
        // smaller text, which needs 4.5.
        float ratio = (std::max(a, b) + 0.05f) / (std::min(a, b) + 0.05f);
        float height = t["textRect"][3];
        EXPECT_GE(ratio, height < 18 ? 4.5f : 3.f) << t.dump();
        if (std::string(kind) == "popup") {
          float y = t["textRect"][1].get<float>() + height / 2;
          // The middle of the popup may be up to a fifth of the screen's height, about 169 pixels,
          // above or below the rider.
          EXPECT_LT(std::fabs(y - s.report["player"]["y"].get<float>()), 844 * 0.2f) << t.dump();
          EXPECT_GE(height, 18) << t.dump();
        }
      }
  }
  EXPECT_GE(popups, 2);
  EXPECT_GE(hints, 1);
}

TEST(ShotReport, TheProgressBarMarksTheFinishTheLeaderTheNearestRivalsAndThePlayerApart) {
  fs::path report = Out("marks.json");
  Shot s =
      TakeShot("--level 1 --seed 1 --autopilot --at 8 --size 390x844 --report " + report.string(),
               Out("marks.png"));
  ASSERT_EQ(s.code, 0) << s.output;
  nlohmann::json j = ReadJson(report);
  auto marks = ItemsOfKind(j, "progressMark");
  int finish = 0, players = 0, rivals = 0;
  float playerHeight = 0, rivalHeight = 0;
  for (const auto& m : marks) {
    std::string rider = m.value("rider", "");
    float h = m["rect"][3];
    // A mark without a rider is taken to be the finish.
    if (rider.empty())
      ++finish;
    else if (rider == "player")
      ++players, playerHeight = h;
    else
      ++rivals, rivalHeight = std::max(rivalHeight, h);
  }
  EXPECT_EQ(finish, 1);
  EXPECT_EQ(players, 1);
  EXPECT_GE(rivals, 2);
  EXPECT_LE(rivals, 3);
  // The tallest rival sets the bar: if it is 10 pixels high, the player's mark has to be over 12.
  EXPECT_GT(playerHeight, rivalHeight * 1.2f) << j.dump();
}

TEST(Shot, BadArgumentsAreUsageErrorsAndAMomentPastTheRaceIsAnError) {
  struct Case {
    std::string args;
    int code;
    std::string says;
  };
  // Code 2 is for arguments that are missing or can't be read, code 1 for well-formed ones that
  // can't be met, such as a level that does not exist or a moment after the race. The message has
  // to name the culprit.
  const Case cases[] = {
      {"--at menu", 2, "--level"},
      {"--level 0 --at soon", 2, "--at"},
      {"--level 0 --size 100", 2, "--size"},
      {"--level 0 --size 0x640", 2, "--size"},
      {"--level 99", 1, "--level"},
      {"--level 0 --autopilot --at 200", 1, "the race ended"},
      {"--level 0 --report /nonexistent-dir/r.json", 1, "cannot write /nonexistent-dir/r.json"},
  };
  for (const Case& c : cases) {
    Shot s = TakeShot(c.args, Out("bad.png"));
    EXPECT_EQ(s.code, c.code) << c.args << ": " << s.output;
    EXPECT_NE(s.output.find(c.says), std::string::npos) << c.args << ": " << s.output;
  }
}

}  // namespace

TEST(ShotReport, TheProgressBarsMarksNeverLieOverTheResultCard) {
  // Held sideways the card reaches up to the bar and hides it; upright it stays clear of it.
  for (const auto& [size, marksShown] :
       {std::pair<std::string, bool>{"844x390", false}, {"390x844", true}}) {
    SCOPED_TRACE(size);
    fs::path report = Out("card_marks.json");
    Shot s = TakeShot("--level 0 --seed 2 --autopilot --at gameover --size " + size + " --report " +
                          report.string(),
                      Out("card_marks.png"));
    ASSERT_EQ(s.code, 0) << s.output;
    nlohmann::json j = ReadJson(report);
    EXPECT_EQ(j["screen"], "gameover");
    // An equality, so it works both ways: sideways there must be no marks, and upright there must
    // be some.
    EXPECT_EQ(!ItemsOfKind(j, "progressMark").empty(), marksShown);
  }
}
