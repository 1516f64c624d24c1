#include "app/shot.h"

#include "app/cli_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>

#include <nlohmann/json.hpp>

#include "app/shot_report.h"
#include "engine/camera.h"
#include "engine/durable_file.h"
#include "engine/game_object.h"
#include "engine/runtime.h"
#include "game/data/game_content.h"
#include "game/race/game_manager.h"
#include "game/race/settings.h"
#include "game/riders/player_controller.h"
#include "game/traffic/car.h"
#include "platform/headless/session.h"
#include "render/draw_list.h"
#include "render/offscreen/offscreen.h"
#include "render/renderer.h"

namespace app {

namespace {

struct Moment {
  enum class Kind { Menu, Seconds, GameOver } kind = Kind::Menu;
  double seconds = 0;
};

bool ParseMoment(const std::string& s, Moment& m) {
  if (s == "menu") return m.kind = Moment::Kind::Menu, true;
  if (s == "gameover") return m.kind = Moment::Kind::GameOver, true;
  char* end = nullptr;
  double t = std::strtod(s.c_str(), &end);
  if (s.empty() || *end != '\0' || !(t >= 0) || t > 100000) return false;
  m = {Moment::Kind::Seconds, t};
  return true;
}

// Frames shown after the moments the session reaches: the menu has settled, the game-over
// panel is up (the session plays a few frames past the race end).
constexpr int kMenuFrame = 15;
constexpr int kAfterGameOver = 12;
constexpr int kPanelSettled = 75;

// Where things are in the picture, by the game's own projection: for people and for tests.
nlohmann::json Describe(headless::GameHost& host, int width, int height) {
  using nlohmann::json;
  const char* phases[] = {"menu", "race", "gameover"};
  json j;
  j["phase"] = phases[static_cast<int>(host.phase())];
  j["size"] = {width, height};
  engine::Scene& scene = host.scene();
  const engine::Camera* cam = scene.mainCamera();
  if (!cam) return j;
  const engine::Transform& ct = cam->gameObject().transform();
  engine::Vec3 flat(ct.forward().x, 0, ct.forward().z);
  if (glm::length(flat) > 1e-4f) {
    engine::Vec3 far = ct.position() + glm::normalize(flat) * cam->farClip * 0.9f;
    j["horizonY"] = height - cam->WorldToScreen(far, width, height).y;
  }
  if (auto* player = scene.FindObjectOfType<game::PlayerController>()) {
    // The rider's chest, a metre and a bit above its feet.
    engine::Vec3 chest = player->transform().position() + player->transform().up() * 1.25f;
    engine::Vec3 p = cam->WorldToScreen(chest, width, height);
    j["player"] = {
        {"x", p.x},
        {"y", height - p.y},
        {"depth", p.z},
        {"alive", player->alive},
        {"towed", player->state == game::PlayerBase::State::Attached},
        {"towing", !player->activeHookable ? "" : (player->activeHookable->car ? "car" : "bot")},
        {"place", player->place}};
  }
  return j;
}

}  // namespace

int RunShot(const ShotOptions& o) {
  Moment moment;
  if (!ParseMoment(o.at, moment)) {
    std::cerr << "--at: expected menu, gameover or seconds after the start (a number >= 0), got "
              << o.at << "\n";
    return 2;
  }
  // Pixels of the picture, as much as an offscreen buffer surely takes.
  std::optional<Size> size = ParseSize(o.size, 16, 8192);
  if (!size) {
    std::cerr << "--size: " << SizeExpected(16, 8192) << ", found \"" << o.size << "\"\n";
    return 2;
  }
  int width = size->width, height = size->height;
  std::string error;
  auto context = render::OffscreenContext::Create(width, height, error);
  if (!context) {
    std::cerr << "shot: no offscreen OpenGL ES 3 context: " << error << "\n";
    return 1;
  }
  auto renderer = render::Renderer::Create(&render::OffscreenContext::GetProc);

  headless::SessionOptions s;
  s.seed = o.seed;
  s.level = o.level;
  if (o.levelFile) s.levelFile = *o.levelFile;
  if (o.inputFile) s.inputFile = *o.inputFile;
  s.assetsDir = game::DefaultAssetsDir();
  s.driver = o.inputFile ? headless::Driver::Replay
                         : (o.autopilot ? headless::Driver::Autopilot : headless::Driver::Idle);
  s.skill = *autopilot::ParseSkill(o.skill);
  if (moment.kind == Moment::Kind::Seconds) s.seconds = float(moment.seconds) + 1.f;
  // The race is played on the simulator's screen so that it is the same race as `sim`'s; the
  // picture is drawn at its own size.
  // The start tap's own frames (down, up) come first, whoever taps.
  std::int64_t raceStart = -1, gameOver = -1,
               target = std::max<std::int64_t>(std::llround(moment.seconds * 60), 3);
  double lastRaceSeconds = 0;
  std::vector<std::uint8_t> pixels;
  nlohmann::json report, shown;
  s.watch = [&](headless::GameHost& host, const headless::RaceDriver& driver) {
    const engine::Scene& scene = host.scene();
    renderer->Observe(scene);
    std::int64_t frame = host.runtime().time().frameCount;
    headless::Phase phase = host.phase();
    bool now = false;
    switch (moment.kind) {
      case Moment::Kind::Menu:
        now = phase == headless::Phase::Menu && frame >= kMenuFrame;
        break;
      case Moment::Kind::GameOver:
        if (phase == headless::Phase::GameOver && gameOver < 0) gameOver = frame;
        now = gameOver >= 0 && frame - gameOver >= kAfterGameOver;
        // The session ends a few frames after the race; the panel needs a moment more to
        // come into place, and the race is over, so the game is stepped on here.
        for (; now && frame - gameOver < kPanelSettled; ++frame) {
          host.Frame();
          renderer->Observe(scene);
        }
        break;
      case Moment::Kind::Seconds:
        // Counted as sim counts a race's seconds: from the start of the race's clock, whoever
        // taps the start button.
        if (phase != headless::Phase::Menu && raceStart < 0) raceStart = driver.raceStart();
        if (raceStart >= 0) lastRaceSeconds = double(frame - raceStart) / 60;
        now = raceStart >= 0 && frame - raceStart >= target;
        break;
    }
    if (!now) return true;
    context->Bind();
    // What a person playing sees: the pause button on a race, the panel when asked for.
    render::Overlay look;
    const bool racing = host.phase() == headless::Phase::Race;
    look.paused = racing && o.paused;
    look.pauseButton = racing && !o.paused;
    look.soundOn = game::SettingOn(&host.preferences(), game::kSoundSetting);
    look.hapticsOn = game::SettingOn(&host.preferences(), game::kHapticsSetting);
    look.restartOn = driver.canRestart();
    if (o.report) {
      // The same frame without its texts first: what lies behind each text.
      render::Overlay textless = look;
      textless.hideText = true;
      renderer->Draw(scene, width, height, textless);
      std::vector<std::uint8_t> behind = context->ReadPixels();
      render::Overlay reported = look;
      reported.report = true;
      renderer->Draw(scene, width, height, reported);
      const char* screens[] = {"menu", "race", "gameover"};
      const render::DrawList& drawn = renderer->lastDrawList();
      shown = app::ShotReport(drawn, behind, app::CameraAboveRoad(scene, drawn),
                              look.paused ? "paused" : screens[static_cast<int>(host.phase())]);
    } else {
      renderer->Draw(scene, width, height, look);
    }
    pixels = context->ReadPixels();
    report = Describe(host, width, height);
    report["frame"] = frame;
    report["seconds"] = raceStart >= 0 ? double(frame - raceStart) / 60 : 0.0;
    return false;
  };
  content::Problems problems;
  headless::RunSession(s, problems);
  if (!problems.empty()) {
    for (const auto& p : problems.list()) std::cerr << p.ToString() << "\n";
    return 1;
  }
  if (pixels.empty()) {
    if (moment.kind == Moment::Kind::Seconds)
      std::cerr << "--at " << o.at << ": the race ended after " << lastRaceSeconds
                << " s, before that moment\n";
    else
      std::cerr << "--at " << o.at << ": the session never reached that moment\n";
    return 1;
  }
  if (std::string error = render::WritePng(o.out, width, height, pixels); !error.empty()) {
    std::cerr << "--out: " << error << "\n";
    return 1;
  }
  if (o.report) {
    if (std::string error = engine::WriteFileDurably(*o.report, shown.dump(2) + "\n");
        !error.empty()) {
      std::cerr << "--report: " << error << "\n";
      return 1;
    }
    report["report"] = *o.report;
  }
  report["out"] = o.out;
  std::cout << report.dump(2) << "\n";
  return 0;
}

}  // namespace app
