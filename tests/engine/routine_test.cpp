/*
 * Drives coroutines on a component frame by frame and checks when they resume and what ends them.
 * Waiter records its steps and frame numbers; the tests start its routines, step the runtime and
 * compare the records. A routine belongs to the component that started it, and stopping, hiding or
 * destroying that owner ends it for good.
 */
#include "engine/routine.h"

#include <gtest/gtest.h>

#include "engine/game_object.h"
#include "support/test_runtime.h"

namespace {

using testing_support::TestRuntime;

struct Waiter : engine::Component {
  std::vector<std::int64_t> resumedAt;
  int steps = 0;
  // Records the frame on both sides of the wait, so the two entries give its length in frames.
  engine::Routine WaitSeconds(float s) {
    resumedAt.push_back(time().frameCount);
    co_await engine::Seconds{s};
    resumedAt.push_back(time().frameCount);
  }
  engine::Routine EveryFrame() {
    for (;;) {
      ++steps;
      co_await engine::NextFrame{};
    }
  }
  engine::Routine StopsItself() {
    ++steps;
    co_await engine::NextFrame{};
    ++steps;
    StopAllRoutines();
    ++steps;  // the current step still runs to its next suspension
    co_await engine::NextFrame{};
    ++steps;
  }
};

TEST(RoutineTest, FirstStepRunsInsideStart) {
  TestRuntime rt;
  auto& w = rt.scene().CreateObject("w").AddComponent<Waiter>();
  rt.Step();
  w.StartRoutine(w.EveryFrame());
  // The body ran up to its first co_await inside StartRoutine, before another frame.
  EXPECT_EQ(w.steps, 1);
  rt.Step();
  EXPECT_EQ(w.steps, 2);
  rt.Step(3);
  EXPECT_EQ(w.steps, 5);
}

TEST(RoutineTest, SecondsResumeOnTheFirstFrameThatReachesTheTime) {
  TestRuntime rt;
  auto& w = rt.scene().CreateObject("w").AddComponent<Waiter>();
  rt.Step();
  double start = rt.runtime.time().time;
  w.StartRoutine(w.WaitSeconds(0.2f));
  rt.StepUntil([&] { return w.resumedAt.size() == 2; }, 100);
  ASSERT_EQ(w.resumedAt.size(), 2u);
  // Reproduce the clock: the resume frame is the first whose time is >= start + 0.2.
  double t = start;
  std::int64_t frame = w.resumedAt[0];
  // Steps are added one at a time so that the sum rounds as an accumulating clock does. The do
  // loop counts at least one frame, since a wait never ends in the frame it began.
  do {
    t += testing_support::kDt;
    ++frame;
  } while (t < start + 0.2f);
  EXPECT_EQ(w.resumedAt[1], frame);
}

TEST(RoutineTest, ZeroSecondsStillWaitsAFrame) {
  TestRuntime rt;
  auto& w = rt.scene().CreateObject("w").AddComponent<Waiter>();
  rt.Step();
  w.StartRoutine(w.WaitSeconds(0));
  EXPECT_EQ(w.resumedAt.size(), 1u);
  rt.Step();
  ASSERT_EQ(w.resumedAt.size(), 2u);
  EXPECT_EQ(w.resumedAt[1], w.resumedAt[0] + 1);
}

TEST(RoutineTest, StopAllAndHidingEndRoutines) {
  TestRuntime rt;
  auto& obj = rt.scene().CreateObject("w");
  auto& w = obj.AddComponent<Waiter>();
  w.StartRoutine(w.EveryFrame());
  w.StartRoutine(w.EveryFrame());
  EXPECT_EQ(rt.scene().routines().CountFor(&w), 2u);
  w.StopAllRoutines();
  EXPECT_EQ(rt.scene().routines().CountFor(&w), 0u);
  // Both routines already took their first step when started, so the count isn't zero here.
  int before = w.steps;
  rt.Step();
  EXPECT_EQ(w.steps, before);

  w.StartRoutine(w.EveryFrame());
  obj.SetActive(false);
  before = w.steps;
  rt.Step(2);
  EXPECT_EQ(w.steps, before);
  obj.SetActive(true);
  rt.Step(2);
  EXPECT_EQ(w.steps, before);  // not restarted by showing again
}

TEST(RoutineTest, ARoutineCanStopItsOwnOwner) {
  TestRuntime rt;
  auto& w = rt.scene().CreateObject("w").AddComponent<Waiter>();
  w.StartRoutine(w.StopsItself());
  rt.Step(3);
  // One step ran in StartRoutine and two in the next frame, either side of StopAllRoutines. The
  // fourth lies behind the second co_await, which is never resumed.
  EXPECT_EQ(w.steps, 3);
  EXPECT_EQ(rt.scene().routines().CountFor(&w), 0u);
}

TEST(RoutineTest, DestroyedOwnerStopsItsRoutines) {
  TestRuntime rt;
  auto& obj = rt.scene().CreateObject("w");
  auto& w = obj.AddComponent<Waiter>();
  w.StartRoutine(w.EveryFrame());
  rt.scene().Destroy(obj);
  rt.Step(2);
  // Counts the whole scene's routines, since w no longer exists to ask about.
  EXPECT_EQ(rt.scene().routines().count(), 0u);
}

}  // namespace
