// Child FrameTasks: outcomes flow to the awaiting parent, stops flow to the child.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/scene_object.h"
#include "support/engine_fixture.h"

namespace tilehaven {
namespace {

using Journal = std::vector<std::string>;

// Tasks are started on a component and end with it; this one exists to be that component.
struct Owner : Component {};

// Frames are counted from the start of the case.
std::uint64_t caseStart = 0;
// Appends the frame number relative to `caseStart`, as in "got @2", so expectations do not depend
// on how many frames earlier cases ran.
std::string At(const char* what) { return std::string(what) + " @" + std::to_string(Engine::Current().time().frameCount - caseStart); }

// Writes to the journal when the coroutine frame holding it is destroyed.
struct Guard {
  Journal* journal;
  const char* name;
  // Runs however the coroutine ends, by return, by exception or by being stopped, which makes the
  // order of release visible. The journal must outlive the coroutine.
  ~Guard() { journal->push_back(std::string(name) + " released"); }
};

// How a child behaves: waits `frames` frames (0: none), then returns `value` or throws.
struct ChildPlan {
  int frames = 0;
  bool throws = false;
  int value = 7;
};

// The plan is taken by value because a coroutine keeps its parameters in its frame across waits; a
// reference to the temporaries passed below could dangle. The journal is a reference and must
// outlive the task.
FrameTask<int> Child(Journal& journal, ChildPlan plan) {
  Guard guard{&journal, "child"};
  // With 0 frames the loop is skipped, so the child returns or throws in its first step without
  // ever waiting.
  for (int i = 0; i < plan.frames; ++i) co_await NextFrame{};
  if (plan.throws) throw std::runtime_error("child failed");
  co_return plan.value;
}

FrameTask<> Parent(Journal& journal, ChildPlan plan) {
  try {
    // Gives the child's value or rethrows its exception here. The journals expected below show
    // "child released" first: the child's locals are gone before the parent goes on.
    int value = co_await Child(journal, plan);
    journal.push_back(At("got") + " " + std::to_string(value));
  } catch (const std::exception& error) {
    journal.push_back(At("caught") + " " + error.what());
  }
}

class FrameTaskChildrenTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    owner = &SceneObject::Create("Owner").AddComponent<Owner>();
    // This global outlives a test. The tests that leave it at 0 expect frame numbers counted from
    // the start of a new engine.
    caseStart = 0;
  }
  Owner* owner = nullptr;
  Journal journal;
};

TEST_F(FrameTaskChildrenTest, TheParentGetsWhatTheChildReturnedOrThrew) {
  struct Case {
    const char* name;
    ChildPlan plan;
    Journal expected;
  };
  // The number after @ is the count of frames waited: {2, false, 9} waits twice and gives "got @2
  // 9", while a child that ends in its first step gives @0.
  const Case cases[] = {
      {"returns in its first step", {0, false, 7}, {"child released", "got @0 7"}},
      {"returns after two frames", {2, false, 9}, {"child released", "got @2 9"}},
      {"throws before its first wait", {0, true}, {"child released", "caught @0 child failed"}},
      {"throws after its first wait", {1, true}, {"child released", "caught @1 child failed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    journal.clear();
    // Cleared with the journal, so an exception logged in one case is not held against the next.
    logged.clear();
    caseStart = engine->time().frameCount;
    TaskHandle task = engine->StartTask(*owner, Parent(journal, c.plan));
    Frames(4);
    EXPECT_TRUE(task.done());
    EXPECT_EQ(journal, c.expected);
    EXPECT_TRUE(Exceptions().empty()) << "a failure the parent caught is not reported";
  }
}

FrameTask<> Uncaught(Journal& journal) {
  co_await Child(journal, {1, true});
  journal.push_back("not reached");
}

TEST_F(FrameTaskChildrenTest, AChildFailureNobodyCatchesIsReportedOnceByTheTopTask) {
  std::vector<std::string> failures;
  // The handler captures `failures` by reference, so the list must live until the task has ended.
  engine->StartTask(*owner, Uncaught(journal).OnFailure([&](const std::string& message) { failures.push_back(message); }));
  Frames(3);
  EXPECT_EQ(journal, (Journal{"child released"}));
  EXPECT_EQ(failures, (std::vector<std::string>{"child failed"}));
  // The exception passes through two tasks, child and parent, yet is logged once.
  ASSERT_EQ(Exceptions().size(), 1u);
  EXPECT_EQ(Exceptions()[0].condition, "child failed");
  EXPECT_EQ(engine->runningTaskCount(), 0u);
}

FrameTask<> Waiting(Journal& journal) {
  Guard guard{&journal, "parent"};
  co_await Child(journal, {100});
}

TEST_F(FrameTaskChildrenTest, StoppingTheParentStopsTheChildItAwaits) {
  std::vector<std::string> failures;
  TaskHandle task = engine->StartTask(*owner, Waiting(journal).OnFailure([&](const std::string& m) { failures.push_back(m); }));
  Frames(2);
  // Parent and child are counted as separate tasks, so awaiting a child adds one.
  EXPECT_EQ(engine->runningTaskCount(), 2u);
  engine->StopTask(task);
  EXPECT_EQ(engine->runningTaskCount(), 0u);
  // The parent's locals are released before the child's. A child must therefore not touch the
  // locals of a parent while it is being stopped.
  EXPECT_EQ(journal, (Journal{"parent released", "child released"}));
  // Stopping reaches the OnFailure handler but is not logged as an exception.
  EXPECT_EQ(failures.size(), 1u) << "the stopped parent tells its request, the child has nobody to tell";
  EXPECT_TRUE(Exceptions().empty());
}

TEST_F(FrameTaskChildrenTest, DestroyingTheOwnerEndsParentAndChild) {
  engine->StartTask(*owner, Waiting(journal));
  Frames(1);
  // `owner` dangles after this line and must not be used again in the test.
  DestroyImmediate(owner->sceneObject());
  EXPECT_EQ(engine->runningTaskCount(), 0u);
  EXPECT_EQ(journal.size(), 2u);
  // Further frames would expose a wait still registered for one of the destroyed coroutines.
  Frames(2);
  EXPECT_TRUE(Exceptions().empty());
}

FrameTask<std::string> Grandchild(int frames) {
  for (int i = 0; i < frames; ++i) co_await NextFrame{};
  // A negative count skips the loop above and throws in the first step, so one parameter selects
  // both the wait and the failure.
  if (frames < 0) throw std::invalid_argument("deepest failed");
  co_return "deep";
}

FrameTask<std::string> Middle(int frames) {
  std::string deep = co_await Grandchild(frames);
  // Adds one frame of its own on success; an exception from the grandchild passes this line by.
  co_await NextFrame{};
  co_return deep + " via middle";
}

FrameTask<> Top(Journal& journal, int frames) {
  try {
    std::string value = co_await Middle(frames);
    journal.push_back(At("top got") + " " + value);
  } catch (const std::invalid_argument& error) {
    journal.push_back(At("top caught") + " " + error.what());
  }
}

TEST_F(FrameTaskChildrenTest, OutcomesTravelUpThreeLevels) {
  engine->StartTask(*owner, Top(journal, 2));
  engine->StartTask(*owner, Top(journal, -1));
  Frames(6);
  // The task started second ends first: it throws at once, at @0. The other waits 2 frames in
  // Grandchild and 1 in Middle, which makes @3.
  EXPECT_EQ(journal, (Journal{"top caught @0 deepest failed", "top got @3 deep via middle"}))
      << "each level resumes in the frame its child ended in";
  EXPECT_TRUE(Exceptions().empty());
  EXPECT_EQ(engine->runningTaskCount(), 0u);
}

TEST_F(FrameTaskChildrenTest, StoppingTheTopOfThreeStopsAllOfThem) {
  TaskHandle task = engine->StartTask(*owner, Top(journal, 50));
  Frames(1);
  // The stop comes while all three levels are alive, the deepest still waiting; one call must end
  // them all.
  EXPECT_EQ(engine->runningTaskCount(), 3u);
  engine->StopTask(task);
  EXPECT_EQ(engine->runningTaskCount(), 0u);
}

// Called just in the debug branch below, so a build with NDEBUG would otherwise warn that it is
// unused.
[[maybe_unused]] FrameTask<> Unstarted() { co_return; }

TEST(FrameTaskDeathTest, ATaskDroppedUnstartedStopsADebugBuild) {
#ifdef NDEBUG
  GTEST_SKIP() << "checked in debug builds only";
#else
  // The statement runs in a child process, so its abort does not end the test program. The cast to
  // void drops the task at once, unstarted.
  EXPECT_DEATH({ (void)Unstarted(); }, "FrameTask destroyed without being started");
#endif
}

}  // namespace
}  // namespace tilehaven
