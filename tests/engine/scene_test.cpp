/*
 * Small scenes are stepped frame by frame through TestRuntime, and what the scene layer shows from
 * outside is checked: callback order, inherited activity, spawning, deferred destruction, reload,
 * singletons, events and lookup. The order tests work through one shared log: LogFixture points
 * gLog at its own vector before the test body and clears the pointer afterwards, and Probe
 * components append a line from their callbacks. A test then compares the whole log, so an extra,
 * missing or swapped callback fails it. Since creation logs at once but starts and updates need a
 * Step, each comparison depends on how many frames ran before it.
 */
#include "engine/scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/events.h"
#include "engine/game_object.h"
#include "engine/singleton.h"
#include "support/test_runtime.h"

namespace {

using testing_support::TestRuntime;

// Probe and the template builder below write through this without a null check, so a Probe may
// only be used in a test built on LogFixture.
std::vector<std::string>* gLog = nullptr;

struct Probe : engine::Component {
  std::string id;
  std::function<void(Probe&)> onUpdate;
  explicit Probe(std::string i) : id(std::move(i)) {}
  void OnCreate() override { gLog->push_back(id + ".create"); }
  void Start() override { gLog->push_back(id + ".start"); }
  void Update() override {
    gLog->push_back(id + ".update");
    // The hook runs after the update line is logged, so whatever it spawns logs its creation after
    // this probe's own update.
    if (onUpdate) onUpdate(*this);
  }
  void LateUpdate() override { gLog->push_back(id + ".late"); }
};

struct LogFixture : ::testing::Test {
  std::vector<std::string> log;
  void SetUp() override { gLog = &log; }
  void TearDown() override { gLog = nullptr; }
};

using CallbackOrder = LogFixture;

// Creation is logged inside AddComponent, while Start waits for the next frame. The spawned flag
// limits the hook to a single b; without it each further frame would add another and the second
// log would not match.
TEST_F(CallbackOrder, FollowsTheFrameOrderAndSpawnsMidFrame) {
  TestRuntime rt;
  auto& a = rt.scene().CreateObject("a");
  auto& probe = a.AddComponent<Probe>("a");
  EXPECT_EQ(log, (std::vector<std::string>{"a.create"}));
  bool spawned = false;
  probe.onUpdate = [&](Probe& self) {
    if (spawned) return;
    spawned = true;
    self.scene().CreateObject("b").AddComponent<Probe>("b");
  };
  rt.Step();
  // b is created inside a's update; its first frame waits for the next frame.
  EXPECT_EQ(log,
            (std::vector<std::string>{"a.create", "a.start", "a.update", "b.create", "a.late"}));
  log.clear();
  rt.Step();
  // Pending starts run ahead of the whole update walk, which is why b.start comes before a.update
  // although b was created later.
  EXPECT_EQ(log, (std::vector<std::string>{"b.start", "a.update", "b.update", "a.late", "b.late"}));
}

// A lower kExecutionOrder runs earlier. Probe declares none of its own and falls between -1 and 1,
// as the expected logs show.
struct Early : Probe {
  static constexpr int kExecutionOrder = -1;
  using Probe::Probe;
};
struct Late : Probe {
  static constexpr int kExecutionOrder = 1;
  using Probe::Probe;
};

// The walks go by the type's execution order, then creation order, whatever the spawn order:
// what a frame does must not hang on which object came first.
TEST_F(CallbackOrder, FollowsTheExecutionOrderOfTypesThenCreation) {
  TestRuntime rt;
  rt.scene().CreateObject("l").AddComponent<Late>("late");
  auto& plain = rt.scene().CreateObject("p").AddComponent<Probe>("plain");
  rt.scene().CreateObject("e").AddComponent<Early>("early");
  bool spawned = false;
  plain.onUpdate = [&](Probe& self) {
    if (spawned) return;
    spawned = true;
    // early2 sorts before plain, whose update is running, so its place in the walk has already
    // been passed. The insertion must neither run plain twice nor skip late, and early2 gets no
    // callback but its creation until the next frame.
    self.scene().CreateObject("e2").AddComponent<Early>("early2");  // ahead of the walk
  };
  log.clear();
  rt.Step();
  EXPECT_EQ(log, (std::vector<std::string>{
                     "early.start", "plain.start", "late.start", "early.update", "plain.update",
                     "early2.create", "late.update", "early.late", "plain.late", "late.late"}));
  log.clear();
  rt.Step();
  EXPECT_EQ(log, (std::vector<std::string>{"early2.start", "early.update", "early2.update",
                                           "plain.update", "late.update", "early.late",
                                           "early2.late", "plain.late", "late.late"}));
}

TEST_F(CallbackOrder, HiddenObjectsSkipUpdatesAndStartLater) {
  TestRuntime rt;
  auto& parent = rt.scene().CreateObject("p");
  auto& child = rt.scene().CreateObject("c", &parent.transform());
  child.AddComponent<Probe>("c");
  // Hiding the parent leaves the child's own flag set; only the combined state turns false.
  // OnCreate has already run by now, so the two hidden frames add nothing to the log, and the
  // first shown frame brings start, update and late together.
  parent.SetActive(false);
  EXPECT_FALSE(child.activeInHierarchy());
  EXPECT_TRUE(child.activeSelf());
  rt.Step(2);
  EXPECT_EQ(log, (std::vector<std::string>{"c.create"}));
  parent.SetActive(true);
  rt.Step();
  EXPECT_EQ(log, (std::vector<std::string>{"c.create", "c.start", "c.update", "c.late"}));
}

// Whether an object and its ancestors are shown (and none is being destroyed) is read often and
// kept: every change above an object, made after it was read, is seen below.
TEST(Hierarchy, ActivityAndLivenessFollowEveryChangeAbove) {
  TestRuntime rt;
  engine::Scene& sc = rt.scene();
  auto& top = sc.CreateObject("top");
  auto& mid = sc.CreateObject("mid", &top.transform());
  auto& leaf = sc.CreateObject("leaf", &mid.transform());
  auto& hidden = sc.CreateObject("hidden");
  hidden.SetActive(false);
  // Reading both values after a change also fills whatever is kept for the next step, so a change
  // that fails to refresh the kept state shows up as a stale pair.
  auto state = [&] { return std::pair(leaf.activeInHierarchy(), leaf.liveInHierarchy()); };
  using S = std::pair<bool, bool>;
  EXPECT_EQ(state(), S(true, true));
  top.SetActive(false);
  EXPECT_EQ(state(), S(false, false));
  EXPECT_FALSE(mid.activeInHierarchy());
  top.SetActive(true);
  EXPECT_EQ(state(), S(true, true));
  mid.transform().SetParent(&hidden.transform());  // under a hidden parent
  EXPECT_EQ(state(), S(false, false));
  hidden.SetActive(true);
  EXPECT_EQ(state(), S(true, true));
  // No read of the leaf separates this hiding from the move back under top, so the move alone has
  // to bring the shown state back.
  hidden.SetActive(false);
  mid.transform().SetParent(&top.transform());
  EXPECT_EQ(state(), S(true, true));
  sc.Destroy(top);  // shown until it goes, but no longer live
  EXPECT_EQ(state(), S(true, false));
  // An object created under a hidden parent is hidden from its first read, with no change after
  // creation to trigger a refresh.
  auto& spare = sc.CreateObject("spare", &hidden.transform());
  EXPECT_FALSE(spare.activeInHierarchy());
}

TEST_F(CallbackOrder, SpawnRunsCreationAfterTheWholeTemplateIsBuilt) {
  TestRuntime rt;
  engine::Template t;
  t.name = "thing";
  t.position = {1, 2, 3};
  // During a spawn, AddComponent holds back OnCreate until the builder returns, so "built" is
  // logged first and a component's OnCreate can rely on children added after it. The held
  // callbacks then run in the order the components were added.
  t.build = [](engine::GameObject& root) {
    root.AddComponent<Probe>("root");
    gLog->push_back("built");
    auto& child = root.scene().CreateObject("child", &root.transform());
    child.AddComponent<Probe>("child");
  };
  auto& parent = rt.scene().CreateObject("parent");
  parent.transform().SetPosition({10, 0, 0});
  auto& root = rt.scene().Spawn(t, &parent.transform());
  EXPECT_EQ(log, (std::vector<std::string>{"built", "root.create", "child.create"}));
  EXPECT_EQ(root.name(), "thing");
  // The template's position is taken as a world position even with a parent given: with the parent
  // at x = 10, a local reading would have produced x = 11. The other overload replaces the
  // template's position with its own argument.
  EXPECT_EQ(root.transform().position(), engine::Vec3(1, 2, 3));
  EXPECT_EQ(root.transform().parent(), &parent.transform());
  auto& at = rt.scene().Spawn(t, {5, 5, 5}, engine::Identity());
  EXPECT_EQ(at.transform().position(), engine::Vec3(5, 5, 5));
}

TEST(DestroyTest, IsDeferredAndEmptiesRefs) {
  TestRuntime rt;
  auto& a = rt.scene().CreateObject("a");
  auto& child = rt.scene().CreateObject("child", &a.transform());
  auto& comp = child.AddComponent<engine::Component>();
  engine::Ref<engine::GameObject> ra(&a);
  engine::Ref<engine::Component> rc(&comp);
  rt.scene().Destroy(a);
  EXPECT_TRUE(ra);  // still there until the frame ends
  rt.Step();
  EXPECT_FALSE(ra);
  EXPECT_FALSE(rc);
  // Only the parent was destroyed, so a count of zero shows that the child and its component went
  // with it.
  EXPECT_EQ(rt.scene().objectCount(), 0u);
  EXPECT_EQ(rt.scene().componentCount(), 0u);
}

TEST(DestroyTest, AfterADelay) {
  TestRuntime rt;
  engine::Ref<engine::GameObject> r(&rt.scene().CreateObject("fx"));
  rt.scene().Destroy(*r, 1.0f);
  // Sixty frames make up one second, so the object goes at the end of frame 60. The limit of 200
  // only keeps a failing run from stepping forever.
  int frames = rt.StepUntil([&] { return !r; }, 200);
  // Gone at the end of the first frame whose time reaches one second.
  EXPECT_EQ(frames, 60);
}

TEST(ReloadTest, RebuildsTheFirstSceneAndEmptiesOldRefs) {
  int builds = 0;
  TestRuntime rt(1, [&](engine::Scene& s) {
    ++builds;
    s.CreateObject("level").tag = "Level";
  });
  engine::Ref<engine::GameObject> old(rt.scene().FindWithTag("Level"));
  ASSERT_TRUE(old);
  rt.runtime.RequestReload();  // between frames: at once
  EXPECT_FALSE(old);
  // The builder ran once for the runtime's first scene and once for the reload.
  EXPECT_EQ(builds, 2);
  EXPECT_NE(rt.scene().FindWithTag("Level"), nullptr);
}

// kSingletonHasInit opts in to the SingletonInit call. Plain leaves it out and so needs no such
// method.
struct Counter : engine::Component, engine::Singleton<Counter> {
  static constexpr const char* kSingletonName = "Counter";
  static constexpr bool kSingletonHasInit = true;
  int inits = 0;
  void SingletonInit() { ++inits; }
};

struct Plain : engine::Component, engine::Singleton<Plain> {
  static constexpr const char* kSingletonName = "Plain";
};

TEST(SingletonTest, FindsCreatesAndFindsAgainAfterReload) {
  TestRuntime rt(1, [](engine::Scene& s) { s.CreateObject("configured").AddComponent<Counter>(); });
  Counter& first = Counter::Instance();
  // The object's name tells a found instance from a made one: a created singleton is named after
  // kSingletonName, as Plain shows below.
  EXPECT_EQ(first.gameObject().name(), "configured");
  EXPECT_EQ(first.inits, 1);
  EXPECT_EQ(&Counter::Instance(), &first);
  EXPECT_EQ(first.inits, 1);  // Init only on the access that found it absent
  engine::Ref<Counter> old(&first);

  rt.runtime.RequestReload();
  EXPECT_FALSE(old);
  Counter& second = Counter::Instance();
  EXPECT_EQ(second.inits, 1);

  Plain& made = Plain::Instance();
  EXPECT_EQ(made.gameObject().name(), "Plain");
  EXPECT_EQ(&Plain::Instance(), &made);
}

TEST(EventTest, CallsInSubscriptionOrderAndSkipsGoneOwners) {
  TestRuntime rt;
  engine::BoolEvent ev;
  std::vector<std::string> calls;
  ev.AddListener([&](bool w) { calls.push_back(w ? "a1" : "a0"); });
  auto& owner = rt.scene().CreateObject("o").AddComponent<engine::Component>();
  ev.AddListener(owner, [&](bool) { calls.push_back("owned"); });
  ev.AddListener([&](bool) {
    calls.push_back("c");
    // A listener added while the event is being invoked waits for the next Invoke. The second
    // Invoke therefore calls "late" once, although this line adds another during that same call.
    ev.AddListener([&](bool) { calls.push_back("late"); });
  });
  ev.Invoke(true);
  EXPECT_EQ(calls, (std::vector<std::string>{"a1", "owned", "c"}));
  rt.scene().Destroy(owner.gameObject());
  // Destruction is deferred, so a frame has to pass before the owner is gone and its listener is
  // skipped.
  rt.Step();
  calls.clear();
  ev.Invoke(false);
  EXPECT_EQ(calls, (std::vector<std::string>{"a0", "c", "late"}));
}

TEST(FindTest, ByTypeTagAndChildren) {
  TestRuntime rt;
  // The hidden object is created first, so a lookup that ignored activity would meet its Plain
  // before the one on kid. Passing true includes hidden objects and must give a different result.
  auto& hidden = rt.scene().CreateObject("hidden");
  hidden.AddComponent<Plain>();
  hidden.SetActive(false);
  auto& root = rt.scene().CreateObject("root");
  auto& kid = rt.scene().CreateObject("kid", &root.transform());
  auto& p = kid.AddComponent<Plain>();
  kid.tag = "Player";
  EXPECT_EQ(rt.scene().FindObjectOfType<Plain>(), &p);
  EXPECT_NE(rt.scene().FindObjectOfType<Plain>(true), &p);
  EXPECT_EQ(root.GetComponentInChildren<Plain>(), &p);
  EXPECT_EQ(root.GetComponent<Plain>(), nullptr);
  EXPECT_EQ(rt.scene().FindWithTag("Player"), &kid);
  EXPECT_EQ(root.FindChild("kid"), &kid);
}

}  // namespace
