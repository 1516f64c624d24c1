// Every panel of the shipped scene on the screens players have: buttons a finger can hit (44
// CSS px tall), texts one can read (12 CSS px), nothing off the screen and nothing on top of
// anything else. A screen of W x H pixels here stands for a W x H CSS page: the UI scales
// linearly with the screen, so the page's pixel ratio changes none of these figures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/runtime.h"
#include "engine/ui_input.h"
#include "platform/headless/game_host.h"

namespace {

struct ScreenSize {
  const char* name;
  int width, height;
};

class ScreenSizeTest : public ::testing::TestWithParam<ScreenSize> {};

bool Inside(const engine::GameObject& o, const engine::GameObject& ancestor) {
  for (const engine::Transform* t = &o.transform(); t; t = t->parent())
    if (&t->gameObject() == &ancestor) return true;
  return false;
}

bool Overlap(const engine::ScreenRect& a, const engine::ScreenRect& b) {
  return std::abs(a.centre.x - b.centre.x) * 2 < a.size.x + b.size.x &&
         std::abs(a.centre.y - b.centre.y) * 2 < a.size.y + b.size.y;
}

TEST_P(ScreenSizeTest, EveryPanelIsUsable) {
  const ScreenSize& size = GetParam();
  headless::HostOptions o;
  o.assetsDir = std::filesystem::path(TOWLINE_SOURCE_DIR) / "assets";
  o.screenWidth = size.width;
  o.screenHeight = size.height;
  content::Problems problems;
  auto host = headless::GameHost::Create(o, problems);
  ASSERT_TRUE(host) << problems.ToString();
  engine::GameObject* canvas = host->scene().Find("Canvas");
  ASSERT_TRUE(canvas);
  const int w = size.width, h = size.height;
  const float scale = engine::UiScale(w, h);
  std::vector<engine::GameObject*> panels;
  for (engine::Transform* child : canvas->transform().children())
    panels.push_back(&child->gameObject());
  ASSERT_GE(panels.size(), 4u);
  for (engine::GameObject* panel : panels) {
    for (engine::GameObject* other : panels) other->SetActive(other == panel);
    std::vector<engine::UIElement*> elements;
    panel->GetComponentsInChildren(elements);
    // What a finger or an eye meets: buttons and texts (images sit under them by design).
    std::vector<engine::UIElement*> parts;
    for (engine::UIElement* e : elements) {
      if (e->hasScreenPosition) continue;  // placed by the game (the target marker)
      const std::string where =
          std::string(size.name) + " " + panel->name() + "/" + e->gameObject().name();
      engine::ScreenRect r = engine::ScreenRectOf(*e, w, h);
      if (dynamic_cast<engine::UIButton*>(e)) {
        EXPECT_GE(r.size.y, 44.f) << where << ": button too short to tap";
      } else if (auto* t = dynamic_cast<engine::UIText*>(e)) {
        EXPECT_GE(t->fontSize * scale, 12.f) << where << ": text too small to read";
      } else {
        continue;
      }
      // A box flush with an edge may round a hair past it.
      constexpr float kSlack = 1;
      EXPECT_GE(r.centre.x - r.size.x / 2, -kSlack) << where << ": off the left edge";
      EXPECT_LE(r.centre.x + r.size.x / 2, w + kSlack) << where << ": off the right edge";
      EXPECT_GE(r.centre.y - r.size.y / 2, -kSlack) << where << ": off the bottom";
      EXPECT_LE(r.centre.y + r.size.y / 2, h + kSlack) << where << ": off the top";
      parts.push_back(e);
    }
    for (std::size_t i = 0; i < parts.size(); ++i)
      for (std::size_t j = i + 1; j < parts.size(); ++j) {
        const engine::GameObject &a = parts[i]->gameObject(), &b = parts[j]->gameObject();
        if (Inside(a, b) || Inside(b, a)) continue;  // a button's own label
        EXPECT_FALSE(
            Overlap(engine::ScreenRectOf(*parts[i], w, h), engine::ScreenRectOf(*parts[j], w, h)))
            << size.name << " " << panel->name() << ": " << a.name() << " overlaps " << b.name();
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Phones, ScreenSizeTest,
                         ::testing::Values(ScreenSize{"320x568", 320, 568},
                                           ScreenSize{"360x780", 360, 780},
                                           ScreenSize{"390x844", 390, 844},
                                           ScreenSize{"844x390", 844, 390},
                                           ScreenSize{"1280x800", 1280, 800}),
                         [](const auto& info) { return "Css" + std::string(info.param.name); });

}  // namespace

namespace {

// The scale follows the short side, so a phone turned sideways keeps its UI's size, and the
// long side where it is tighter, so the reference layout still fits a squat screen.
TEST(UiScale, FollowsTheShortSideUnlessTheLongSideIsTighter) {
  EXPECT_FLOAT_EQ(engine::UiScale(1080, 1920), 1);
  EXPECT_FLOAT_EQ(engine::UiScale(1920, 1080), 1) << "turned sideways: the same size";
  EXPECT_FLOAT_EQ(engine::UiScale(390, 844), 390 / 1080.f);
  EXPECT_FLOAT_EQ(engine::UiScale(844, 390), 390 / 1080.f);
  EXPECT_FLOAT_EQ(engine::UiScale(1280, 800), 1280 / 1920.f);
  EXPECT_FLOAT_EQ(engine::UiScale(1000, 1000), 1000 / 1920.f);
}

}  // namespace
