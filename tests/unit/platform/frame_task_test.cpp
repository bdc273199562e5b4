// FrameTask scheduling: eager start, each wait kind, owners, stopping and failures.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/next_frame_or_done.h"
#include "platform/scene_object.h"
#include "support/engine_fixture.h"

namespace tilehaven {
namespace {

using Journal = std::vector<std::string>;

// Drives coroutine tasks through the engine and checks what ran in which frame. Each coroutine
// appends a line, usually with the frame number, to a journal owned by the fixture, and the test
// compares the journal with an expected list. StartTask runs a task up to its first wait, after
// which the test moves time on with Frames(n). Flags are shared between tests and tasks through
// shared_ptr, while journals and counters are passed by reference and must outlive the tasks.
struct Owner : Component {};

// A wait object ended by hand: it blocks its waiter until a test or another task clears `waiting`.
class Flag : public WaitObject {
 public:
  bool keepWaiting() const override { return waiting; }
  bool waiting = true;
};

// Writes the engine's callbacks into the journal the tasks use, so that one list shows where in a
// frame a wait ends.
class Marker : public Component {
 public:
  explicit Marker(Journal& journal) : journal_(journal) {}

 protected:
  void Update() override { journal_.push_back("Update"); }
  void LateUpdate() override { journal_.push_back("LateUpdate"); }
  void FixedUpdate() override { journal_.push_back("FixedUpdate"); }

 private:
  Journal& journal_;
};

class FrameTaskTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    owner = &SceneObject::Create("Owner").AddComponent<Owner>();
  }
  std::uint64_t frame() const { return engine->time().frameCount; }
  Owner* owner = nullptr;
  Journal journal;
};

// Takes a function for the frame number, not a value, because the number must be read anew after
// each wait. A count of 2 gives two steps and an end, which takes two frames.
FrameTask<> Steps(Journal& journal, std::uint64_t (*frame)(), int count) {
  for (int i = 0; i < count; ++i) {
    journal.push_back("step " + std::to_string(i) + " @" + std::to_string(frame()));
    co_await NextFrame{};
  }
  journal.push_back("end @" + std::to_string(frame()));
}

std::uint64_t CurrentFrame() { return Engine::Current().time().frameCount; }

TEST_F(FrameTaskTest, FirstStepRunsInsideStartThenOncePerFrame) {
  TaskHandle task = engine->StartTask(*owner, Steps(journal, CurrentFrame, 2));
  EXPECT_EQ(journal, (Journal{"step 0 @0"}));
  Frames(2);
  EXPECT_EQ(journal, (Journal{"step 0 @0", "step 1 @1", "end @2"}));
  EXPECT_TRUE(task.done());
}

FrameTask<> WaitOn(Journal& journal, std::shared_ptr<Flag> flag) {
  co_await flag;
  journal.push_back("resumed @" + std::to_string(CurrentFrame()));
}

TEST_F(FrameTaskTest, WaitObjectIsCheckedAtOnceThenOncePerFrame) {
  auto ready = std::make_shared<Flag>();
  ready->waiting = false;
  engine->StartTask(*owner, WaitOn(journal, ready));
  EXPECT_EQ(journal, (Journal{"resumed @0"})) << "a finished wait object continues in the same step";

  journal.clear();
  auto flag = std::make_shared<Flag>();
  engine->StartTask(*owner, WaitOn(journal, flag));
  // The task began waiting in frame 0, so these are frames 1 to 3. Clearing the flag resumes
  // nothing by itself; the pass of frame 4 does.
  Frames(3);
  EXPECT_TRUE(journal.empty());
  flag->waiting = false;
  Frames(1);
  EXPECT_EQ(journal, (Journal{"resumed @4"}));
}

// Started in frame 0, it releases the flag in frame number `frames`; with 0 it would do so inside
// StartTask.
FrameTask<> ReleaseAfter(Journal& journal, std::shared_ptr<Flag> flag, int frames) {
  for (int i = 0; i < frames; ++i) co_await NextFrame{};
  flag->waiting = false;
  journal.push_back("released @" + std::to_string(CurrentFrame()));
}

FrameTask<> WaitTwice(Journal& journal, std::shared_ptr<Flag> first, std::shared_ptr<Flag> second) {
  co_await first;
  journal.push_back("first @" + std::to_string(CurrentFrame()));
  co_await second;
  journal.push_back("second @" + std::to_string(CurrentFrame()));
}

TEST_F(FrameTaskTest, AWaitObjectReleasedLaterInThePassResumesItsWaiterInThatFrame) {
  auto first = std::make_shared<Flag>();
  auto second = std::make_shared<Flag>();
  // The waiter comes first in the pass; the tasks releasing its objects come after it.
  engine->StartTask(*owner, WaitTwice(journal, first, second));
  engine->StartTask(*owner, ReleaseAfter(journal, first, 2));
  engine->StartTask(*owner, ReleaseAfter(journal, second, 3));
  Frames(3);
  // In frame 2 the waiter's turn comes before the release, yet it still resumes in that frame, so
  // the pass must look at it again. Frame 3 repeats this with the second flag.
  EXPECT_EQ(journal, (Journal{"released @2", "first @2", "released @3", "second @3"})) << "each in the frame its object was done in";
}

FrameTask<> WaitAFrameThenOn(Journal& journal, std::shared_ptr<Flag> flag) {
  co_await NextFrame{};
  journal.push_back("waits @" + std::to_string(CurrentFrame()));
  co_await flag;
  journal.push_back("resumed @" + std::to_string(CurrentFrame()));
}

TEST_F(FrameTaskTest, AWaitRegisteredInAPassEndsInItWhenItsObjectIsDoneLaterInThatPass) {
  auto flag = std::make_shared<Flag>();
  engine->StartTask(*owner, WaitAFrameThenOn(journal, flag));
  engine->StartTask(*owner, ReleaseAfter(journal, flag, 1));
  Frames(1);
  EXPECT_EQ(journal, (Journal{"waits @1", "released @1", "resumed @1"}));
}

// Each hands the turn to the other and waits for it back, for ever.
FrameTask<> TakeTurns(std::shared_ptr<Flag> mine, std::shared_ptr<Flag> theirs, int& turns) {
  while (true) {
    ++turns;
    // The own flag is still clear from the other task's last turn. Unless it is set again before
    // the co_await, the wait would end at once and the loop would never suspend.
    mine->waiting = true;
    theirs->waiting = false;
    co_await mine;
  }
}

TEST_F(FrameTaskTest, TasksThatKeepEndingEachOthersWaitsStillLetTheFrameEnd) {
  auto a = std::make_shared<Flag>();
  auto b = std::make_shared<Flag>();
  int turns = 0;
  engine->StartTask(*owner, TakeTurns(a, b, turns));
  engine->StartTask(*owner, TakeTurns(b, a, turns));
  Frames(1);
  // Starting the two tasks already took one turn each, so only a count above 2 shows turns taken
  // within the frame. An engine that served such waits without limit would hang here.
  EXPECT_GT(turns, 2) << "they go on within the frame";
  int first = turns;
  Frames(1);
  EXPECT_GT(turns, first) << "and in the next one";
}

FrameTask<> PollEachFrame(Journal& journal, std::shared_ptr<Flag> flag) {
  // The wait ends for either of two reasons, so the condition is tested again after every
  // resumption.
  while (flag->keepWaiting()) {
    journal.push_back("poll @" + std::to_string(CurrentFrame()));
    co_await NextFrameOrDone(*flag);
  }
  journal.push_back("seen @" + std::to_string(CurrentFrame()));
}

TEST_F(FrameTaskTest, NextFrameOrDoneWaitsAFrameOrUntilItsObjectIsDoneInThePass) {
  auto flag = std::make_shared<Flag>();
  engine->StartTask(*owner, PollEachFrame(journal, flag));
  engine->StartTask(*owner, ReleaseAfter(journal, flag, 2));
  Frames(3);
  // In frame 2 the poller runs before the release and waits again; the release then ends that wait
  // in the same frame. The third frame adds nothing.
  EXPECT_EQ(journal, (Journal{"poll @0", "poll @1", "poll @2", "released @2", "seen @2"}));
}

FrameTask<> WaitNone(Journal& journal) {
  // Waiting on nothing still costs a frame: started in frame 0, the task goes on in frame 1.
  co_await nullptr;
  journal.push_back("after none @" + std::to_string(CurrentFrame()));
}

FrameTask<> WaitEnd(Journal& journal) {
  co_await EndOfFrame{};
  journal.push_back("end of frame");
  co_await NextFixedStep{};
  journal.push_back("fixed step");
}

TEST_F(FrameTaskTest, NoneEndOfFrameAndFixedStepWaits) {
  SceneObject::Create("Marker").AddComponent<Marker>(journal);
  engine->StartTask(*owner, WaitNone(journal));
  engine->StartTask(*owner, WaitEnd(journal));
  Frames(1);
  // 30 frames per second: the first frame covers one 0.02 s fixed step, the second two.
  EXPECT_EQ(journal, (Journal{"FixedUpdate", "Update", "after none @1", "LateUpdate", "end of frame"}));
  journal.clear();
  Frames(1);
  // Two frames make about 0.067 s, which holds three fixed steps, one of them already taken. The
  // wait ends after the first FixedUpdate of this frame, not after both.
  EXPECT_EQ(journal, (Journal{"FixedUpdate", "fixed step", "FixedUpdate", "Update", "LateUpdate"}));
}

FrameTask<> Sleep(Journal& journal, double seconds) {
  co_await WaitSeconds{seconds};
  journal.push_back("woke @" + std::to_string(CurrentFrame()));
}

TEST_F(FrameTaskTest, SecondsFollowFrameTime) {
  engine->StartTask(*owner, Sleep(journal, 0.1));  // 30 fps: frame 3 reaches 0.1 s
  Frames(2);
  EXPECT_TRUE(journal.empty());
  Frames(1);
  EXPECT_EQ(journal, (Journal{"woke @3"}));
}

FrameTask<> Parent(Journal& journal) {
  journal.push_back("parent begins");
  co_await Steps(journal, CurrentFrame, 1);
  journal.push_back("parent continues @" + std::to_string(CurrentFrame()));
}

TEST_F(FrameTaskTest, WaitingOnAnotherTask) {
  engine->StartTask(*owner, Parent(journal));
  EXPECT_EQ(journal, (Journal{"parent begins", "step 0 @0"}));
  // One frame more than needed, so that a parent resumed late would show @2.
  Frames(2);
  EXPECT_EQ(journal.back(), "parent continues @1") << "in the frame the awaited task ended in";
}

// Its destructor reports that the coroutine's locals were destroyed, not merely that the task
// stopped running.
struct Guard {
  explicit Guard(bool& released) : released(released) {}
  ~Guard() { released = true; }
  bool& released;
};

FrameTask<> Holding(bool& released) {
  Guard guard(released);
  while (true) co_await NextFrame{};
}

TEST_F(FrameTaskTest, OwnerDestroyedStopsTaskAndReleasesWhatItHeld) {
  bool released = false;
  std::string failure;
  TaskHandle task = engine->StartTask(*owner, Holding(released).OnFailure([&](const std::string& m) { failure = m; }));
  Frames(2);
  // The destroy takes effect during the next frame, after which `owner` dangles and must not be
  // used.
  Destroy(owner->sceneObject());
  Frames(1);
  EXPECT_TRUE(released);
  EXPECT_TRUE(task.done());
  EXPECT_NE(failure.find("stopped"), std::string::npos);
  EXPECT_EQ(engine->runningTaskCount(), 0u);
}

FrameTask<> StopsItself(Engine& engine, TaskHandle& self, Journal& journal) {
  // StartTask runs the first step before it returns, so `self` is assigned only after this wait
  // begins. Stopping earlier would use an empty handle.
  co_await NextFrame{};
  engine.StopTask(self);
  journal.push_back("rest of the step still runs");
  co_await NextFrame{};
  journal.push_back("never");
}

TEST_F(FrameTaskTest, StoppingFromInsideEndsAfterTheStep) {
  TaskHandle self;
  self = engine->StartTask(*owner, StopsItself(*engine, self, journal));
  Frames(3);
  EXPECT_EQ(journal, (Journal{"rest of the step still runs"}));
  EXPECT_TRUE(self.done());
}

FrameTask<> Throws() {
  // Moves the throw out of StartTask and into a frame's pass.
  co_await NextFrame{};
  throw std::runtime_error("unreadable file");
}

TEST_F(FrameTaskTest, ExceptionEndsTaskReportsItAndCallsFailureHandler) {
  std::string failure;
  TaskHandle task = engine->StartTask(*owner, Throws().OnFailure([&](const std::string& m) { failure = m; }));
  Frames(1);
  EXPECT_TRUE(task.done());
  EXPECT_EQ(failure, "unreadable file");
  auto exceptions = Exceptions();
  ASSERT_EQ(exceptions.size(), 1u);
  EXPECT_EQ(exceptions[0].condition, "unreadable file");
  Frames(1);  // the loop goes on
}

TEST_F(FrameTaskTest, ManyTasksOnManyFrames) {
  int finished = 0;
  // The counter is a parameter, not a capture: a coroutine keeps its parameters in its own frame,
  // while captures stay in the lambda object.
  auto counter = [](int& finished) -> FrameTask<> {
    for (int i = 0; i < 10; ++i) co_await NextFrame{};
    ++finished;
  };
  for (int i = 0; i < 1000; ++i) engine->StartTask(*owner, counter(finished));
  Frames(10);
  EXPECT_EQ(finished, 1000);
  EXPECT_EQ(engine->runningTaskCount(), 0u);
}

}  // namespace
}  // namespace tilehaven
