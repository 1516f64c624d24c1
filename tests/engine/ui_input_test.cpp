#include "engine/ui_input.h"

#include <gtest/gtest.h>

#include "engine/game_object.h"
#include "support/test_runtime.h"

namespace {

using testing_support::TestRuntime;

// One button in the middle of a 1080 x 1920 screen (400 x 200 pixels), and taps on it.
struct Tap {
  const char* what;
  float downX, downY;
  float upX, upY;
  bool shownBeforeDown;  // false: the button appears while the finger is held
  bool sameFrame;        // down and up arrive in one frame
  bool clicks;
  bool cancelled = false;  // the system takes the finger before it lifts
};

class ButtonTapTest : public ::testing::TestWithParam<Tap> {};

TEST_P(ButtonTapTest, ClicksOnlyWhenTheTapStartsAndEndsOnIt) {
  const Tap& t = GetParam();
  TestRuntime rt;
  auto& obj = rt.scene().CreateObject("Button");
  auto& button = obj.AddComponent<engine::UIButton>();
  button.rect = {{0.5f, 0.5f}, {400, 200}, {}};
  int clicks = 0;
  button.onClick = [&] { ++clicks; };
  obj.SetActive(t.shownBeforeDown);
  auto& in = rt.runtime.input();
  in.PointerDown(t.downX, t.downY);
  if (!t.sameFrame) {
    rt.Step();
    obj.SetActive(true);
    rt.Step(3);
  }
  if (t.cancelled) {
    in.PointerCancel(t.upX, t.upY);
    rt.Step();
    EXPECT_FALSE(in.pointerHeld());
    EXPECT_FALSE(in.pointerUp()) << "taken, not lifted";
  }
  in.PointerUp(t.upX, t.upY);
  rt.Step();
  EXPECT_EQ(clicks, t.clicks ? 1 : 0);
  // The press is used up: a lift with no new press clicks nothing.
  in.PointerUp(540, 960);
  rt.Step();
  EXPECT_EQ(clicks, t.clicks ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Taps, ButtonTapTest,
    ::testing::Values(Tap{"on_it", 540, 960, 600, 1000, true, false, true},
                      Tap{"on_it_in_one_frame", 540, 960, 540, 960, true, true, true},
                      Tap{"lifted_off_it", 540, 960, 540, 300, true, false, false},
                      Tap{"started_elsewhere", 540, 300, 540, 960, true, false, false},
                      Tap{"held_before_it_showed", 540, 960, 540, 960, false, false, false},
                      Tap{"taken_by_the_system", 540, 960, 540, 960, true, false, false, true}),
    [](const auto& info) { return std::string(info.param.what); });

// A driver lifts a held finger and presses the button in one frame: the lift clicks nothing,
// the press's own lift does.
TEST(ButtonTapTest, ALiftAndANewPressInOneFrameKeepTheirOrder) {
  TestRuntime rt;
  auto& button = rt.scene().CreateObject("Button").AddComponent<engine::UIButton>();
  int clicks = 0;
  button.onClick = [&] { ++clicks; };
  auto& in = rt.runtime.input();
  in.PointerDown(540, 300);
  rt.Step();
  in.PointerUp(540, 300);
  in.PointerDown(540, 960);
  rt.Step();
  EXPECT_EQ(clicks, 0);
  in.PointerUp(540, 960);
  rt.Step();
  EXPECT_EQ(clicks, 1);
}

TEST(ButtonTapTest, TheTopmostButtonTakesTheTap) {
  TestRuntime rt;
  int below = 0, above = 0;
  auto& a = rt.scene().CreateObject("Below").AddComponent<engine::UIButton>();
  a.onClick = [&] { ++below; };
  auto& b = rt.scene().CreateObject("Above").AddComponent<engine::UIButton>();
  b.onClick = [&] { ++above; };
  auto& in = rt.runtime.input();
  in.PointerDown(540, 960);
  in.PointerUp(540, 960);
  rt.Step();
  EXPECT_EQ(below, 0);
  EXPECT_EQ(above, 1);
}

}  // namespace
