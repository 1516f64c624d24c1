// The draw list on small scenes built in code: what is drawn, in which material, and what is not.
#include "render/draw_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include <glm/gtc/matrix_transform.hpp>

#include <nlohmann/json.hpp>

#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/game_object.h"
#include "engine/renderer.h"
#include "engine/tube_renderer.h"
#include "engine/ui.h"
#include "engine/ui_animation.h"
#include "engine/ui_input.h"
#include "game/bots/bot_looks.h"
#include "game/hook/hook.h"
#include "game/race/game_manager.h"
#include "game/race/level_looks.h"
#include "game/race/pause_layout.h"
#include "game/traffic/car.h"
#include "physics/collider.h"
#include "render/screen_share.h"
#include "support/test_runtime.h"

namespace {

using engine::Vec3;

// Each call makes a new object, so two calls with one name give two materials; to share a paint,
// pass the same reference around.
engine::MaterialRef Material(std::string name, engine::Vec4 color = {1, 1, 1, 1}) {
  auto m = std::make_shared<engine::Material>();
  m->name = std::move(name);
  m->color = color;
  return m;
}

// A scene with a main camera at height 5 and z = -10, tilted 14 degrees down and looking along +z.
// A thing at z = 15 is therefore about 25 units ahead, and one at z = -60 is behind.
struct Stage {
  testing_support::TestRuntime t;
  // Members are initialised in the order they are declared, so the runtime must stay above the
  // reference taken from it.
  engine::Scene& scene = t.scene();
  engine::Camera* camera = nullptr;

  Stage() {
    engine::GameObject& cam = scene.CreateObject("Main Camera");
    cam.tag = "MainCamera";
    cam.transform().SetPosition({0, 5, -10});
    cam.transform().SetRotation(engine::Euler(14, 0, 0));
    camera = &cam.AddComponent<engine::Camera>();
  }

  // Puts a renderer on an object and returns it; tests later find the drawn items by this
  // renderer's address.
  engine::Renderer& Model(engine::GameObject& g, const std::string& mesh, engine::MaterialRef m) {
    auto& r = g.AddComponent<engine::Renderer>();
    r.mesh = mesh;
    r.SetSharedMaterial(std::move(m));
    return r;
  }

  // A traffic car as the car templates make it: a body with a detailed and a far model.
  game::Car& Car(Vec3 position, const engine::MaterialRef& paint) {
    engine::GameObject& root = scene.CreateObject("Car");
    root.transform().SetPosition(position);
    auto& car = root.AddComponent<game::Car>();
    engine::GameObject& body = scene.CreateObject("Body", &root.transform());
    for (const char* lod : {"LOD0", "LOD1"}) {
      engine::GameObject& g = scene.CreateObject(lod, &body.transform());
      // The fourth character of the name picks the mesh: "LOD0" gets the sedan, "LOD1" the box.
      // The loop also fixes the order of the list, detailed model first.
      car.carBodyLODsRenderer.emplace_back(&Model(g, lod[3] == '0' ? "sedan" : "box", paint));
    }
    car.carBodyCurrentMaterial = paint;
    car.carSelectMaterial = Material("car_selected", {1, 0.9f, 0.2f, 1});
    return car;
  }

  // Builds from nothing each time, with no overlay and no animation clock. Tests that need either
  // call BuildDrawList themselves.
  render::DrawList Build(int w = 1080, int h = 1920) {
    return render::BuildDrawList(scene, w, h, {});
  }
};

// The pointers lead into the list passed in, so they are good only until that list is destroyed or
// assigned again. One renderer can give several items, as the rider's figure does.
std::vector<const render::DrawItem*> ItemsOf(const render::DrawList& list,
                                             const engine::Renderer* r) {
  std::vector<const render::DrawItem*> out;
  for (const auto& item : list.items)
    if (item.source == r) out.push_back(&item);
  return out;
}

// Gathers the items of both models, so a size of one shows that a single level of detail was
// drawn, whichever it was.
std::vector<const render::DrawItem*> ItemsOfCar(const render::DrawList& list,
                                                const game::Car& car) {
  std::vector<const render::DrawItem*> out;
  for (const auto& lod : car.carBodyLODsRenderer)
    for (auto* item : ItemsOf(list, lod.get())) out.push_back(item);
  return out;
}

TEST(DrawList, OnlyTheHighlightedCarIsDrawnInTheSelectionMaterial) {
  Stage s;
  // Both cars hold the same material object, so a selection that wrote into the paint itself would
  // show on the other car too.
  auto red = Material("car_red", {0.8f, 0.1f, 0.1f, 1});
  game::Car& a = s.Car({-3, 0, 20}, red);
  game::Car& b = s.Car({3, 0, 25}, red);
  a.OnSelect();
  render::DrawList list = s.Build();
  auto drawnA = ItemsOfCar(list, a), drawnB = ItemsOfCar(list, b);
  ASSERT_EQ(drawnA.size(), 1u);  // one level of detail at a time
  ASSERT_EQ(drawnB.size(), 1u);
  EXPECT_EQ(drawnA[0]->material, "car_selected");
  EXPECT_GT(drawnA[0]->glow, 0);
  EXPECT_EQ(drawnB[0]->material, "car_red");
  EXPECT_EQ(drawnB[0]->glow, 0);
  // Let go: back to its paint. The shared paint was never changed for the other car.
  a.OnDeselect();
  // This assignment ends the life of the items that drawnA and drawnB point to, so the checks
  // below look the car up again.
  list = s.Build();
  EXPECT_EQ(ItemsOfCar(list, a)[0]->material, "car_red");
  EXPECT_EQ(ItemsOfCar(list, a)[0]->color, red->color);
}

// Relative luminance: the sRGB curve is undone for each channel, then the three are weighted by
// how bright they look. The weights add up to 1, so white gives 1 and black 0. Alpha plays no
// part.
float Luminance(engine::Vec4 c) {
  auto lin = [](float v) {
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
  };
  return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}
// The contrast ratio, the same whichever colour comes first. Black against white gives (1 + 0.05)
// / (0 + 0.05) = 21, and two equal colours give 1.
float Contrast(engine::Vec4 a, engine::Vec4 b) {
  float x = Luminance(a), y = Luminance(b);
  return (std::max(x, y) + 0.05f) / (std::min(x, y) + 0.05f);
}

TEST(DrawList, ASelectedCarKeepsItsPaintInsideRimsThatStandApartFromEveryRidersAndCarsColour) {
  nlohmann::json materials;
  // Reads the game's own materials, so a paint added there is tested without a change here. If the
  // file cannot be opened the parse throws and the test fails.
  std::ifstream(std::string(TOWLINE_SOURCE_DIR) + "/assets/materials.json") >> materials;
  int paints = 0;
  for (const auto& [name, m] : materials.items()) {
    // Searching backwards from position 0 can match only at the start, so this keeps names that
    // begin with car_ or bot_.
    if (name.rfind("car_", 0) != 0 && name.rfind("bot_", 0) != 0) continue;
    // The selection materials carry the same prefix but are not paints.
    if (name.find("selected") != std::string::npos) continue;
    SCOPED_TRACE(name);
    ++paints;
    const auto& c = m["color"];
    engine::Vec4 paint(c[0].get<float>(), c[1].get<float>(), c[2].get<float>(), 1);
    // A new stage for each paint, so the outline list holds this car's rims alone and can be
    // checked for being empty at the end.
    Stage s;
    game::Car& car = s.Car({0, 0, 20}, Material(name, paint));
    car.carSelectMaterial = Material("car_selected", paint);  // even the same colour
    car.OnSelect();
    render::DrawList list = s.Build();
    auto drawn = ItemsOfCar(list, car);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0]->color, paint);
    float best = 0;
    int rims = 0;
    for (const auto& o : list.outlines)
      if (o.source == drawn[0]->source) {
        ++rims;
        // It is enough that one of the two rims stands out. A black and a white rim, for example,
        // would cover any paint between them: black reaches 4.5 from a luminance of 0.175 up,
        // white from about 0.183 down.
        best = std::max(best, Contrast(o.color, paint));
      }
    EXPECT_EQ(rims, 2);
    EXPECT_GE(best, 4.5f);
    // Let go: no rims.
    car.OnDeselect();
    EXPECT_TRUE(s.Build().outlines.empty());
  }
  // Without a lower bound, a renamed prefix would leave the loop with nothing to check and the
  // test would still pass.
  EXPECT_GE(paints, 9);
}

TEST(DrawList, CarsNearTheCameraShowTheirDetailedModelAndFarOnesTheSimpleOne) {
  Stage s;
  auto paint = Material("car_blue");
  // With the camera at z = -10, the two cars are about 25 and 410 units away, on either side of
  // the switch between models.
  game::Car& nearCar = s.Car({0, 0, 15}, paint);
  game::Car& farCar = s.Car({0, 0, 400}, paint);
  render::DrawList list = s.Build();
  ASSERT_EQ(ItemsOfCar(list, nearCar).size(), 1u);
  ASSERT_EQ(ItemsOfCar(list, farCar).size(), 1u);
  EXPECT_EQ(ItemsOfCar(list, nearCar)[0]->model, render::Model::Sedan);
  EXPECT_EQ(ItemsOfCar(list, farCar)[0]->model, render::Model::Box);
}

TEST(DrawList, WhatTheCameraCannotSeeOrTheSceneHidesIsNotDrawn) {
  Stage s;
  auto paint = Material("car_white");
  game::Car& behind = s.Car({0, 0, -60}, paint);
  game::Car& hidden = s.Car({0, 0, 30}, paint);
  // Hidden through its root object; the renderers two levels below must go with it.
  hidden.gameObject().SetActive(false);
  game::Car& seen = s.Car({0, 0, 40}, paint);
  // Past the fog's end a car would be drawn all in the fog's colour: it is left out, shadow
  // and all; one whose body reaches into the fog is drawn.
  game::Car& inFog = s.Car({0, 0, 600}, paint);
  game::Car& pastFog = s.Car({0, 0, 700}, paint);
  render::DrawList list = s.Build();
  // The distances above were chosen around this value. If the fog's end moves, the test stops here
  // and the cars need new places.
  ASSERT_EQ(list.fogEnd, 650.f);
  EXPECT_TRUE(ItemsOfCar(list, behind).empty());
  EXPECT_TRUE(ItemsOfCar(list, hidden).empty());
  EXPECT_EQ(ItemsOfCar(list, seen).size(), 1u);
  EXPECT_EQ(ItemsOfCar(list, inFog).size(), 1u);
  EXPECT_TRUE(ItemsOfCar(list, pastFog).empty());
  // Five cars are in the scene but only the seen one and the one in the fog may leave a shadow. An
  // extra shadow would betray a car that was dropped without its shadow.
  EXPECT_EQ(std::count_if(list.items.begin(), list.items.end(),
                          [](const render::DrawItem& it) { return it.material == "shadow"; }),
            2);
}

TEST(DrawList, TheTowLineIsDrawnOnlyWhileTheHookIsOut) {
  Stage s;
  engine::GameObject& rider = s.scene.CreateObject("Hook");
  rider.transform().SetPosition({0, 1.3f, 0});
  auto& tube = rider.AddComponent<engine::TubeRenderer>();
  tube.material = Material("rope");
  auto& hook = rider.AddComponent<game::Hook>();
  engine::GameObject& end = s.scene.CreateObject("HookEnd", &rider.transform());
  hook.hookEnd = engine::Ref<engine::GameObject>(&end);
  engine::GameObject& target = s.scene.CreateObject("Target");
  target.transform().SetPosition({0, 1, 25});

  // Builds a new list at each call, so it counts what the scene holds after the latest step.
  auto tubes = [&] { return s.Build().tubes.size(); };
  EXPECT_EQ(tubes(), 0u);  // at rest
  hook.Attach(target);
  // The hook moves only as the runtime steps, so the line is looked for after enough frames for
  // the shot to end.
  s.t.Step(30);  // shot, sprung and settled
  ASSERT_EQ(tubes(), 1u);
  EXPECT_EQ(s.Build().tubes[0].source, &tube);
  hook.Detach();
  // Detaching does not end the line at once: the hook has to travel back first, and these steps
  // give it time.
  s.t.Step(60);  // flown home
  EXPECT_EQ(tubes(), 0u);
}

// A line given as what maps it is worked out only when the picture may see it: in view it is
// listed and its points are filled once; out of view or past the fog's end it is neither
// listed nor filled.
TEST(DrawList, ATowLineOutOfViewIsNotWorkedOut) {
  // Stands in for a line's real points and counts how often they are asked for. Fill is const, so
  // the counter has to be mutable.
  struct Counted final : engine::TubePoints {
    Vec3 from{0}, to{0};
    mutable int fills = 0;
    void Fill(std::vector<Vec3>& out) const override {
      ++fills;
      out = {from, (from + to) * 0.5f, to};
    }
  };
  const struct {
    Vec3 from, to;
    bool listed;
  } cases[] = {
      {{0, 1, 20}, {2, 1, 30}, true},     // ahead
      {{0, 1, -40}, {2, 1, -50}, false},  // behind the camera
      {{0, 1, 700}, {2, 1, 710}, false},  // past the fog's end
      {{-40, 1, 20}, {40, 1, 20}, true},  // across the view, its ends out of it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from.z);
    Stage s;
    auto& tube = s.scene.CreateObject("Line").AddComponent<engine::TubeRenderer>();
    Counted line;
    line.from = c.from;
    line.to = c.to;
    // The builder decides from this sphere, before any point exists. Centre and radius are the
    // middle and half the length, so the sphere just holds the line: from {0, 1, 20} to {2, 1, 30}
    // that is {1, 1, 25} and about 5.1.
    tube.SetPoints(line, (c.from + c.to) * 0.5f, glm::distance(c.from, c.to) * 0.5f);
    tube.Rebuild();
    render::DrawList list = s.Build();
    EXPECT_EQ(list.tubes.size(), c.listed ? 1u : 0u);
    // Exactly one fill when listed: a second would mean the points were worked out twice for one
    // picture.
    EXPECT_EQ(line.fills, c.listed ? 1 : 0);
    // A line that was skipped stays pending, so its points can still be worked out once it comes
    // into view.
    EXPECT_EQ(tube.pending(), !c.listed);
  }
}

TEST(DrawList, AKnockedOutRiderDrawsNothingButTheBodyPartsThatFlewOff) {
  Stage s;
  engine::GameObject& rider = s.scene.CreateObject("Bot");
  rider.transform().SetPosition({0, 0, 15});
  engine::GameObject& body = s.scene.CreateObject("Body", &rider.transform());
  auto& bodyModel = s.Model(body, "rider", Material("bot_red"));
  body.AddComponent<engine::Animator>();
  engine::GameObject& board = s.scene.CreateObject("Board", &rider.transform());
  auto& boardModel = s.Model(board, "board", Material("board"));
  engine::GameObject& hookEnd = s.scene.CreateObject("HookEnd", &rider.transform());
  auto& hookModel = s.Model(hookEnd, "hook", Material("rope"));

  render::DrawList list = s.Build();
  // One rider renderer is drawn as several items, all with the same source, so the count shows
  // that the figure was split into its parts.
  EXPECT_GT(ItemsOf(list, &bodyModel).size(), 5u);  // a figure of parts
  EXPECT_EQ(ItemsOf(list, &boardModel).size(), 1u);
  EXPECT_EQ(ItemsOf(list, &hookModel).size(), 1u);

  // Knocked off: the body flies loose, the rider's object goes.
  body.transform().SetParent(nullptr, true);
  body.GetComponent<engine::Animator>()->SetTrigger("Fall");
  rider.SetActive(false);
  list = s.Build();
  EXPECT_FALSE(ItemsOf(list, &bodyModel).empty());
  EXPECT_TRUE(ItemsOf(list, &boardModel).empty());
  EXPECT_TRUE(ItemsOf(list, &hookModel).empty());
}

// Adds a canvas for UI tests. The base class is built first, so the scene is ready when the canvas
// member is created in it.
struct PanelStage : Stage {
  engine::GameObject& canvas = scene.CreateObject("Canvas");
  PanelStage() { canvas.layer = 5; }
  engine::GameObject& Panel(const std::string& name, bool active) {
    engine::GameObject& p = scene.CreateObject(name, &canvas.transform());
    p.SetActive(active);
    return p;
  }
  // The object is named after its text, and the returned component gives access to that object, as
  // the popup tests need.
  engine::UIText& Text(engine::GameObject& panel, const std::string& text) {
    engine::GameObject& g = scene.CreateObject(text, &panel.transform());
    auto& t = g.AddComponent<engine::UIText>();
    t.text = text;
    return t;
  }
};

// Asks only whether a command with exactly this text is in the list. Place and opacity are not
// looked at, so a test about fading has to read the colour itself.
bool Shows(const render::DrawList& list, const std::string& text) {
  return std::any_of(list.ui.begin(), list.ui.end(),
                     [&](const render::UiCommand& c) { return c.text == text; });
}

TEST(DrawList, HiddenPanelsDrawNothing) {
  PanelStage s;
  engine::GameObject& menu = s.Panel("Menu", true);
  engine::GameObject& over = s.Panel("GameOver", false);
  s.Text(menu, "TAP TO PLAY");
  s.Text(over, "YOU WIN!!!");
  auto& button = s.scene.CreateObject("Button", &over.transform()).AddComponent<engine::UIButton>();
  render::DrawList list = s.Build();
  EXPECT_TRUE(Shows(list, "TAP TO PLAY"));
  EXPECT_FALSE(Shows(list, "YOU WIN!!!"));
  // The button has no text to search for, so it is looked for by its component.
  for (const auto& c : list.ui) EXPECT_NE(c.source, &button);
  menu.SetActive(false);
  over.SetActive(true);
  list = s.Build();
  EXPECT_FALSE(Shows(list, "TAP TO PLAY"));
  EXPECT_TRUE(Shows(list, "YOU WIN!!!"));
}

TEST(DrawList, TheFrontEndsOverlayDimsAndLabelsAPauseAndShowsItsInfoLine) {
  PanelStage s;
  s.Text(s.Panel("Menu", true), "TAP TO PLAY");
  render::Overlay overlay;
  overlay.paused = true;
  overlay.info = "16.6 ms";
  render::DrawList list = render::BuildDrawList(s.scene, 1080, 1920, overlay);
  // The indexed checks below need these entries, so a shorter list ends the test here. Four are
  // the least: the menu's text, the dimming, and the two overlay texts.
  ASSERT_GE(list.ui.size(), 4u);
  // The game's own UI first, then the dimming over all of it, then the overlay's texts.
  EXPECT_EQ(list.ui[0].text, "TAP TO PLAY");
  // The order of the list is the order of painting. A dimming rectangle placed before the game's
  // text would leave that text bright.
  EXPECT_EQ(list.ui[1].size, engine::Vec2(1080, 1920));
  EXPECT_LT(list.ui[1].color.a, 1.f);
  EXPECT_TRUE(Shows(list, "PAUSED"));
  EXPECT_TRUE(Shows(list, "16.6 ms"));
  EXPECT_FALSE(Shows(render::BuildDrawList(s.scene, 1080, 1920, {}), "PAUSED"));
}

TEST(DrawList, ThePauseButtonAndPanelAreDrawnWhereTheirTapsLandAndShowTheSettings) {
  PanelStage s;
  // Gives the first text centred within half a pixel of the rectangle, or an empty string if there
  // is none, so a missing label fails the comparison with its expected words.
  auto labelAt = [](const render::DrawList& list, const engine::ScreenRect& r) {
    for (const render::UiCommand& u : list.ui)
      if (u.kind == render::UiCommand::Kind::Text && glm::distance(u.centre, r.centre) < 0.5f)
        return u.text;
    return std::string();
  };
  // A plate has to match in size as well as in centre, which keeps the full-screen dimming or a
  // label from passing for a button.
  auto plateAt = [](const render::DrawList& list, const engine::ScreenRect& r) {
    return std::any_of(list.ui.begin(), list.ui.end(), [&](const render::UiCommand& u) {
      return u.kind != render::UiCommand::Kind::Text && glm::distance(u.centre, r.centre) < 0.5f &&
             glm::distance(u.size, r.size) < 0.5f;
    });
  };
  // Returns a copy, which stays usable after the list is built again, and zero when no text is
  // found.
  auto inkAt = [](const render::DrawList& list, const engine::ScreenRect& r) {
    for (const render::UiCommand& u : list.ui)
      if (u.kind == render::UiCommand::Kind::Text && glm::distance(u.centre, r.centre) < 0.5f)
        return u.color;
    return engine::Vec4(0);
  };
  // Phones upright and sideways, a small phone, a desktop window.
  for (auto [w, h] :
       {std::pair{390, 844}, std::pair{320, 568}, std::pair{844, 390}, std::pair{1920, 1080}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    // The expected places come from the game's own layout for this screen, so a button drawn
    // elsewhere fails.
    const game::PauseLayout l = game::LayOutPause(w, h);
    render::Overlay racing;
    racing.pauseButton = true;
    render::DrawList list = render::BuildDrawList(s.scene, w, h, racing);
    EXPECT_TRUE(plateAt(list, l.button));
    // Copied from the racing overlay, so pauseButton is still true here; the pause itself must
    // hide the button.
    render::Overlay paused = racing;  // the button goes while the panel is up
    paused.paused = true;
    // Sound is switched off while haptics keep their default, so the labels below show one setting
    // in each state.
    paused.soundOn = false;
    list = render::BuildDrawList(s.scene, w, h, paused);
    EXPECT_FALSE(plateAt(list, l.button));
    EXPECT_EQ(labelAt(list, l.resume), "RESUME");
    EXPECT_EQ(labelAt(list, l.sound), "SOUND OFF");
    EXPECT_EQ(labelAt(list, l.haptics), "HAPTICS ON");
    EXPECT_EQ(labelAt(list, l.restart), "RESTART");
    // Every panel button fits on the card, none on another, and the card on the screen, under
    // the progress bar's marks (the bar at 95 % of the height, its tallest mark 68 reference
    // pixels).
    const engine::ScreenRect* rows[] = {&l.resume, &l.sound, &l.haptics, &l.restart};
    for (const engine::ScreenRect* r : rows) {
      EXPECT_TRUE(plateAt(list, *r));
      // For an upright rectangle two opposite corners are enough: if both are inside the card, so
      // is the rest.
      EXPECT_TRUE(l.card.Contains(r->centre - r->size * 0.5f) &&
                  l.card.Contains(r->centre + r->size * 0.5f));
      for (const engine::ScreenRect* other : rows) {
        if (other == r) continue;
        // The gap between two rows along each axis, taking both to be of one size. Rows 60 high
        // with centres 70 apart give 10; a negative number on both axes means they overlap.
        const engine::Vec2 apart = glm::abs(r->centre - other->centre) - r->size;
        EXPECT_TRUE(apart.x >= 0 || apart.y >= 0);
      }
    }
    // Checks the card's low corner against the screen; its upper edge is held to the tighter limit
    // just below.
    EXPECT_TRUE(engine::ScreenRect({{w * 0.5f, h * 0.5f}, {float(w), float(h)}})
                    .Contains(l.card.centre - l.card.size * 0.5f));
    // The mark is centred on the bar, so half of its 68 reference pixels, 34, hang below it,
    // scaled to this screen.
    EXPECT_LE(l.card.centre.y + l.card.size.y * 0.5f, h * 0.95f - 34 * engine::UiScale(w, h));
    // With no race to give up, RESTART is drawn dimmed.
    const engine::Vec4 ink = inkAt(list, l.restart);
    paused.restartOn = false;
    list = render::BuildDrawList(s.scene, w, h, paused);
    // The label is looked for first because inkAt gives zero when it finds nothing, and that would
    // pass for dimmed in the next check.
    EXPECT_EQ(labelAt(list, l.restart), "RESTART");
    EXPECT_LT(inkAt(list, l.restart).r, ink.r);
  }
}

TEST(DrawList, UiSitsWhereTapsLandAndGameSetPositionsFollowTheDrawnSize) {
  PanelStage s;
  engine::GameObject& menu = s.Panel("Menu", true);
  auto& button = s.scene.CreateObject("Start", &menu.transform()).AddComponent<engine::UIButton>();
  button.rect = {{0.5f, 0.32f}, {640, 180}, {}};
  auto& marker = s.scene.CreateObject("Marker", &menu.transform()).AddComponent<engine::UIImage>();
  // The game places the marker over a world point on its 1080 x 1920 pointer screen.
  const Vec3 target{3, 1, 25};
  // Set once, for the pointer screen, and not touched again. The builder has to carry it over to
  // each size below.
  marker.SetScreenPosition(s.camera->WorldToScreen(target, 1080, 1920));
  struct Case {
    int w, h;
  };
  // The pointer screen itself, the same shape at a third of the size, and a sideways window where
  // the shape of the view changes too.
  for (Case c : {Case{1080, 1920}, Case{360, 640}, Case{1920, 1080}}) {
    render::DrawList list = s.Build(c.w, c.h);
    engine::ScreenRect tap = engine::ScreenRectOf(button, c.w, c.h);
    auto drawn =
        std::find_if(list.ui.begin(), list.ui.end(), [&](auto& u) { return u.source == &button; });
    ASSERT_NE(drawn, list.ui.end());
    EXPECT_NEAR(drawn->centre.x, tap.centre.x, 0.01f) << c.w << "x" << c.h;
    EXPECT_NEAR(drawn->centre.y, tap.centre.y, 0.01f);
    EXPECT_NEAR(drawn->size.x, tap.size.x, 0.01f);
    auto m =
        std::find_if(list.ui.begin(), list.ui.end(), [&](auto& u) { return u.source == &marker; });
    ASSERT_NE(m, list.ui.end());
    // The world point is projected anew for the drawn size, so the marker has to sit over its
    // target and not merely at a scaled position.
    Vec3 want = s.camera->WorldToScreen(target, c.w, c.h);
    EXPECT_NEAR(m->centre.x, want.x, 0.05f) << c.w << "x" << c.h;
    EXPECT_NEAR(m->centre.y, want.y, 0.05f);
  }
}

TEST(DrawList, ThePopupShowsWhileItsAnimationPlaysThoughTheGameHidesIt) {
  PanelStage s;
  engine::GameObject& play = s.Panel("Play", true);
  engine::UIText& popup = s.Text(play, "NICE SHOT!");
  auto& anim = popup.gameObject().AddComponent<engine::Animator>();
  popup.gameObject().SetActive(false);
  render::AnimationClock clock;
  // The clock has to observe the scene before the build that uses it, and the same clock is kept
  // for the whole test because it carries the animation from one call to the next.
  auto shows = [&] {
    clock.Observe(s.scene);
    return Shows(render::BuildDrawList(s.scene, 1080, 1920, {}, &clock), "NICE SHOT!");
  };
  EXPECT_FALSE(shows());
  // The trigger is set on an object that is switched off, and the object stays off: what is drawn
  // from here comes from the animation alone.
  anim.SetTrigger("Play");
  s.t.Step(1);
  EXPECT_TRUE(shows());
  // At 60 steps a second, the checks fall about 0.02, 0.7 and 1.7 seconds after the trigger.
  s.t.Step(40);
  EXPECT_TRUE(shows());
  s.t.Step(60);
  EXPECT_FALSE(shows());
}

TEST(DrawList, ThePraisePopupHoldsAtFullOpacityLongEnoughToReadOnAPlateOfItsOwn) {
  PanelStage s;
  engine::GameObject& play = s.Panel("Play", true);
  engine::UIText& popup = s.Text(play, "SUPER!");
  auto& anim = popup.gameObject().AddComponent<engine::UIPopAnimation>();
  // Full opacity lasts from 0.15 s to 0.15 + 1.3 = 1.45 s, and the fade ends at 1.8 s.
  anim.growTime = 0.15f;
  anim.holdTime = 1.3f;
  anim.fadeTime = 0.35f;
  popup.gameObject().SetActive(false);
  render::AnimationClock clock;
  auto drawn = [&]() -> std::pair<float, bool> {  // the text's opacity, a plate behind it
    clock.Observe(s.scene);
    render::DrawList list = render::BuildDrawList(s.scene, 390, 844, {}, &clock);
    for (std::size_t i = 0; i < list.ui.size(); ++i)
      if (list.ui[i].text == "SUPER!") {
        // The plate must be the command right before the text, so that it is painted behind it. It
        // also has to be a quad, more than half as opaque as the text, and wider than the text is
        // high. The check on i keeps the index from going below zero.
        bool plate = i > 0 && list.ui[i - 1].kind == render::UiCommand::Kind::Quad &&
                     list.ui[i - 1].color.a > 0.5f * list.ui[i].color.a &&
                     list.ui[i - 1].size.x > list.ui[i].pixelSize;
        return {list.ui[i].color.a, plate};
      }
    return {0.f, false};
  };
  anim.SetTrigger("Play");
  s.t.Step(1);
  // From the end of its pop-in to 1.2 s later it is shown whole.
  for (int steps : {14, 72}) {  // to 0.25 s, then 1.2 s on
    s.t.Step(steps);
    auto [alpha, plate] = drawn();
    EXPECT_NEAR(alpha, 1.f, 1e-3f) << steps;
    EXPECT_TRUE(plate) << steps;
  }
}

TEST(DrawList, EachBotInViewGetsANameTagWithItsFlag) {
  Stage s;
  auto& gm = game::GameManager::Instance();
  // With a single flag to choose from, each tag must end up with this one, which makes the
  // expected index below certain.
  gm.flagSprites = {std::make_shared<engine::Texture>(engine::Texture{"flag_jp"})};
  auto tag = [&](Vec3 at) -> game::BotNameDisplay& {
    engine::GameObject& bot = s.scene.CreateObject("Bot");
    bot.transform().SetPosition(at);
    engine::GameObject& g = s.scene.CreateObject("NameTag", &bot.transform());
    g.transform().SetLocalPosition({0, 2.7f, 0});
    engine::GameObject& flag = s.scene.CreateObject("Flag", &g.transform());
    engine::GameObject& name = s.scene.CreateObject("Name", &g.transform());
    auto& f = flag.AddComponent<engine::UIImage>();
    auto& n = name.AddComponent<engine::UIText>();
    // The component is added and given its flag and name while the batch is open, so both
    // references are in place by the time it closes.
    s.scene.BeginCreationBatch();
    auto& d = g.AddComponent<game::BotNameDisplay>();
    d.flag = engine::Ref<engine::UIImage>(&f);
    d.playerName = engine::Ref<engine::UIText>(&n);
    s.scene.EndCreationBatch();
    return d;
  };
  auto& a = tag({-4, 0, 20});
  auto& b = tag({4, 0, 30});
  auto& behind = tag({0, 0, -40});
  auto& knockedOut = tag({0, 0, 25});
  // The bot is switched off, not its tag, so the tag must vanish through its parent.
  knockedOut.transform().parent()->gameObject().SetActive(false);
  render::DrawList list = s.Build();
  // The size comparison below reads the first two entries, so the test cannot go on with fewer.
  ASSERT_EQ(list.nameTags.size(), 2u);
  for (const auto& t : list.nameTags) {
    EXPECT_TRUE(t.source == &a || t.source == &b);
    EXPECT_NE(t.source, &behind);
    EXPECT_FALSE(t.name.empty());
    EXPECT_EQ(t.flag, render::FlagIndex("flag_jp"));
    EXPECT_TRUE(Shows(list, t.name));
  }
  // The nearer tag is the bigger.
  const auto& tagA = list.nameTags[0].source == &a ? list.nameTags[0] : list.nameTags[1];
  const auto& tagB = list.nameTags[0].source == &b ? list.nameTags[0] : list.nameTags[1];
  EXPECT_GT(tagA.pixelSize, tagB.pixelSize);
}

// A builder kept from frame to frame reuses its buffers and what it found of the road: what it
// builds must stay what a fresh build gives, while cars move between their models, hide and
// come back, and the road is replaced by one that lies lower.
TEST(DrawList, AKeptBuilderBuildsWhatAFreshBuildDoesFrameAfterFrame) {
  Stage s;
  auto paint = Material("car_green_with_a_long_name");
  std::vector<game::Car*> cars;
  for (int i = 0; i < 6; ++i)
    cars.push_back(&s.Car({float(i % 3) * 4 - 4, 0, 20.f + 40 * i}, paint));
  engine::GameObject& road = s.scene.CreateObject("Road");
  s.Model(road, "road", Material("road"));
  auto& collider = road.AddComponent<physics::MeshCollider>();
  // Lays a flat road of two triangles at the given height. The collider stays the same object and
  // only its mesh changes, so a builder that remembered the road by its object alone would keep
  // the old height.
  auto lay = [&](float y) {
    collider.SetMesh(physics::TriangleMesh::Build(
        {{-10, y, 0}, {10, y, 0}, {-10, y, 400}, {10, y, 400}}, {0, 2, 1, 1, 2, 3}));
  };
  lay(0);
  render::DrawListBuilder kept;
  for (int frame = 0; frame < 8; ++frame) {
    SCOPED_TRACE(frame);
    for (std::size_t i = 0; i < cars.size(); ++i) {
      engine::Transform& t = cars[i]->transform();
      // Back 30 on even frames and forward 45 on odd ones, a gain of 15 every two frames, so cars
      // cross the distances at which a model changes or a car leaves the view.
      t.SetPosition(t.position() + Vec3(0, 0, frame % 2 ? 45.f : -30.f));
    }
    cars[static_cast<std::size_t>(frame) % cars.size()]->gameObject().SetActive(frame % 3 != 0);
    // Late enough that the kept builder has already built five frames with the first road.
    if (frame == 5) lay(-40);
    // A reference to the list inside the kept builder, which its next Build fills again, so it is
    // compared within the same frame.
    const render::DrawList& a = kept.Build(s.scene, 540, 960, {});
    render::DrawList b = render::BuildDrawList(s.scene, 540, 960, {});
    // The loop indexes both lists with one counter, so unequal sizes must end the test here.
    ASSERT_EQ(a.items.size(), b.items.size());
    for (std::size_t i = 0; i < a.items.size(); ++i) {
      EXPECT_EQ(a.items[i].source, b.items[i].source);
      EXPECT_EQ(a.items[i].model, b.items[i].model);
      EXPECT_EQ(a.items[i].world, b.items[i].world);
      EXPECT_EQ(a.items[i].material, b.items[i].material);
    }
    EXPECT_EQ(a.road.groundY, b.road.groundY);
    EXPECT_EQ(a.ui.size(), b.ui.size());
  }
  // Agreement alone would not show that the height is right, so it is also checked as a number:
  // the ground lies 22 below the road, at -62.
  EXPECT_EQ(kept.list().road.groundY, -40.f - 22.f);
}

// The level's looks colour the sky, the haze, the sea, the road and the sunlight; a level
// without them keeps the default look and its road material's tint.
TEST(DrawList, TheLevelsLooksColourTheSkySeaRoadAndLight) {
  game::Looks dusk;
  dusk.skyTop = {0.4f, 0.3f, 0.7f};
  dusk.skyHorizon = {1, 0.7f, 0.6f};
  dusk.sea = {0.2f, 0.3f, 0.6f};
  dusk.road = Vec3(0.4f, 0.36f, 0.4f);
  dusk.sunColor = {1, 0.8f, 0.7f};
  dusk.sunHeight = 90;
  for (bool withLooks : {false, true}) {
    SCOPED_TRACE(withLooks);
    Stage s;
    engine::GameObject& level = s.scene.CreateObject("Level");
    // The looks sit on the level object and the road is its child, with or without them.
    if (withLooks) level.AddComponent<game::LevelLooks>().looks = dusk;
    engine::GameObject& road = s.scene.CreateObject("Road", &level.transform());
    s.Model(road, "road", Material("road", {0.3f, 0.3f, 0.3f, 1}));
    road.AddComponent<physics::MeshCollider>().SetMesh(physics::TriangleMesh::Build(
        {{-10, 0, 0}, {10, 0, 0}, {-10, 0, 400}, {10, 0, 400}}, {0, 2, 1, 1, 2, 3}));
    render::DrawList list = s.Build();
    game::Looks want = withLooks ? dusk : game::Looks{};
    EXPECT_EQ(Vec3(list.skyTop), want.skyTop);
    EXPECT_EQ(Vec3(list.skyHorizon), want.skyHorizon);
    // The haze takes the colour of the horizon, so that distant things fade into the sky behind
    // them.
    EXPECT_EQ(Vec3(list.fogColor), want.skyHorizon);
    EXPECT_EQ(list.seaColor, want.sea);
    EXPECT_EQ(list.sunColor, want.sunColor);
    // The looks' road colour wins over the material's tint of 0.3, which shows only when the level
    // has no looks.
    EXPECT_EQ(Vec3(list.road.color), withLooks ? *dusk.road : Vec3(0.3f));
    // The sun's height is an angle in degrees: at 90 it stands overhead and the direction's y is
    // sin 90 = 1.
    EXPECT_NEAR(list.sunDirection.y, withLooks ? 1.f : 0.816f, 1e-3f);
  }
}

// The share of the picture a box covers, for boxes in the view, behind the camera and across
// its near plane, on a phone-shaped picture from a camera at the origin looking along +z.
TEST(DrawList, ABoxsScreenShareIsTheRectangleAroundWhatLiesInFrontOfTheCamera) {
  const int w = 390, h = 844;
  render::CameraView cam;
  cam.nearClip = 0.3f;
  // glm's projection looks along -z, so the view flips z to make the camera look along +z.
  cam.view = glm::scale(glm::mat4(1), Vec3(1, 1, -1));
  cam.projection = glm::perspective(glm::radians(60.f), float(w) / float(h), 0.3f, 1000.f);
  // The view's half height and half width ten units away.
  const float hh = 10 * std::tan(glm::radians(30.f)), hw = hh * float(w) / float(h);
  struct Case {
    const char* what;
    Vec3 centre, size;
    float share;
  } cases[] = {
      {"fills the view", {0, 0, 10}, {2 * hw, 2 * hh, 0.01f}, 1},
      {"its lower half", {0, -hh / 2, 10}, {2 * hw, hh, 0.01f}, 0.5f},
      {"half beyond the right edge", {hw, 0, 10}, {hw, 2 * hh, 0.01f}, 0.25f},
      {"behind the camera", {0, 0, -10}, {4, 4, 4}, 0},
      {"around the camera", {0, 0, 0}, {4, 4, 4}, 1},
      {"far away", {0, 0, 500}, {2, 2, 2}, 0.0001f},
  };
  for (const Case& c : cases) {
    render::Coverage got = render::BoxCoverage(
        cam, w, h, glm::translate(glm::mat4(1), c.centre) * glm::scale(glm::mat4(1), c.size));
    // The tolerance leaves room for the thin boxes' front faces, which lie slightly nearer than z
    // = 10 and so look slightly larger.
    EXPECT_NEAR(got.share, c.share, 0.01f) << c.what;
    // The rectangle's z and w are its width and height in pixels, and their product over the
    // picture's area must agree with the share.
    EXPECT_NEAR(got.rect.z * got.rect.w / float(w * h), got.share, 1e-4f) << c.what;
  }
}

// A car that would fill much of the screen (one the camera passes over, or tows close ahead)
// is drawn see-through with no outline; a car further off stays solid and keeps its rims.
TEST(DrawList, ACarFillingTheScreenIsDrawnSeeThroughWithoutItsOutline) {
  Stage s;
  // Taken at the same phone size as the list below, because the shape of the picture decides how
  // much of it a box covers.
  render::CameraView cam = s.Build(390, 844).camera;
  auto carAhead = [&](float distance) -> game::Car& {
    // Put on the camera's line of sight and lowered by 0.75, half the 1.5 height set below, so the
    // middle of the body and not its base is in the centre of the picture.
    game::Car& car = s.Car(cam.position + cam.forward * distance - Vec3(0, 0.75f, 0),
                           Material("car_red", {0.8f, 0.1f, 0.1f, 1}));
    for (auto& lod : car.carBodyLODsRenderer) lod->size = {1.9f, 1.5f, 4.4f};
    // Both cars are selected, so only their distance can explain why one has rims and the other
    // has none.
    car.OnSelect();
    return car;
  };
  game::Car& close = carAhead(4);
  game::Car& far = carAhead(40);
  render::DrawList list = s.Build(390, 844);
  auto closeItems = ItemsOfCar(list, close), farItems = ItemsOfCar(list, far);
  ASSERT_EQ(closeItems.size(), 1u);
  ASSERT_EQ(farItems.size(), 1u);
  // Makes sure of the premise first: the close car really does cover over a quarter of the
  // picture, even though it is drawn see-through.
  EXPECT_GT(render::BoxCoverage(cam, 390, 844, closeItems[0]->world).share, 0.25f);
  EXPECT_NEAR(closeItems[0]->color.a, render::kSeeThroughAlpha, 1e-6f);
  EXPECT_EQ(farItems[0]->color.a, 1);
  int closeRims = 0, farRims = 0;
  for (const auto& o : list.outlines) {
    // A comparison counts as 0 or 1, so each sum is the number of rims that car has.
    closeRims += o.source == closeItems[0]->source;
    farRims += o.source == farItems[0]->source;
  }
  EXPECT_EQ(closeRims, 0);
  EXPECT_EQ(farRims, 2);
  // What the picture's report measures: the far car, the largest drawn solid.
  render::Coverage largest = render::LargestCarCoverage(list);
  EXPECT_GT(largest.share, 0);
  // The see-through car is left out of this measure; were it counted, its larger share would be
  // the one returned.
  EXPECT_LE(largest.share, render::kSeeThroughFrom);
}

}  // namespace
