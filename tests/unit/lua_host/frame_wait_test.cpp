// Lua coroutines as FrameTasks: each frame-wait function under the manual clock, stopping,
// failures and the owner's death.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lua_fixture.h"
#include "lua_host/UpdateManager.h"
#include "lua_host/binding/class_builder.h"
#include "lua_host/binding/frame_wait.h"
#include "lua_host/binding/lua_context.h"
#include "resources/CustomAsyncOperation.h"

namespace tilehaven {
namespace {

// A bare request with no work of its own; the test decides when it is done by calling Completed().
class Download : public OrvoABManager::CustomAsyncOperation<Download> {};

// Adds a log whose entries carry the frame they were written in, so one string comparison checks
// both the order of events and their timing.
class FrameWaitTest : public test::ShellLuaTest {
 protected:
  void SetUp() override {
    ShellLuaTest::SetUp();
    // Scripts here can hold a Download and read isDone, which the request test prints after its
    // wait.
    lua::Class<Download>(lua->state(), "Test.Download").ReadOnly("isDone", [](const Download& d) { return d.isDone(); });
    Run("log = {}; function note(text) log[#log + 1] = text .. '@' .. Engine.Time.frameCount end");
  }
  std::string Log() { return Eval<std::string>("table.concat(log, ' ')"); }
  // Coroutines the scheduler still holds; zero shows that a finished, failed or stopped one was
  // let go.
  std::size_t Running() { return lua->context().coroutines().runningCount(); }
};

TEST_F(FrameWaitTest, YieldWaitsOneFrameAndTheFirstStepRunsInsideStartCoroutine) {
  Run("StartCoroutine(function(a, b) note('start ' .. a .. b); Yield(); note('next'); coroutine.yield(); note('plain') end, 'x', 'y')");
  // Logged before any frame has run, so the first step and its arguments were handled during the
  // StartCoroutine call itself.
  EXPECT_EQ(Log(), "start xy@0");
  Frames(2);
  EXPECT_EQ(Log(), "start xy@0 next@1 plain@2") << "a plain coroutine.yield waits one frame too";
  EXPECT_EQ(Running(), 0u);
}

TEST_F(FrameWaitTest, WaitForSecondsCountsFrameTimeUnderTheManualClock) {
  Run("StartCoroutine(function() WaitForSeconds(1); note('one second'); WaitForSeconds(0); note('zero') end)");
  // One second is 30 frames of 1/30 s, so the wait ends in frame 30. WaitForSeconds(0) still gives
  // up the current frame, which puts 'zero' at 31.
  Frames(29);
  EXPECT_EQ(Log(), "") << "29 frames of 1/30 s are not a second yet";
  Frames(2);
  EXPECT_EQ(Log(), "one second@30 zero@31");
}

// All four entries fall in frame 1, so only their order tells the passes apart: fixed callbacks,
// fixed-step waits, late callbacks, end-of-frame waits. The end-of-frame coroutine is started
// first and still resumes last, so the order comes from the pass and not from the start.
TEST_F(FrameWaitTest, EndOfFrameAndFixedStepWaitsResumeInTheirPasses) {
  host->AddComponent<UpdateManager>();
  Run(R"(
    UpdateManager.RegisterLateUpdate(function() note('late') end, nil)
    UpdateManager.RegisterFixedUpdate(function() note('fixed') end, nil)
    StartCoroutine(function() WaitForEndOfFrame(); note('end of frame') end)
    StartCoroutine(function() WaitForFixedUpdate(); note('after fixed') end)
  )");
  Frames(1);
  EXPECT_EQ(Log(), "fixed@1 after fixed@1 late@1 end of frame@1");
}

TEST_F(FrameWaitTest, YieldOnARequestResumesOnceItIsDone) {
  auto download = std::make_shared<Download>();
  lua->Set("download", download);
  Run("StartCoroutine(function() Yield(download); note('downloaded ' .. tostring(download.isDone)) end)");
  Frames(3);
  EXPECT_EQ(Log(), "");
  // Completed between frames 3 and 4; the waiting coroutine notices in the next frame, hence @4.
  download->Completed();
  Frames(1);
  EXPECT_EQ(Log(), "downloaded true@4");
  // No Frames call follows: Yield on a finished request returns without suspending, so the note
  // appears within StartCoroutine, still in frame 4.
  Run("StartCoroutine(function() Yield(download); note('already done') end)");
  EXPECT_EQ(Log(), "downloaded true@4 already done@4") << "a finished wait object is passed at once";
}

// Covers a stop from outside and a coroutine that stops itself. StopCoroutine does not unwind its
// caller, so 'still runs' is logged, but the Yield after it never returns.
TEST_F(FrameWaitTest, StopCoroutineStopsAWaitingCoroutine) {
  Run(R"(
    co = StartCoroutine(function() while true do note('tick'); Yield() end end)
    self = StartCoroutine(function() StopCoroutine(coroutine.running()); note('still runs'); Yield(); note('never') end)
  )");
  Frames(1);
  EXPECT_TRUE(Eval<bool>("StopCoroutine(co)"));
  // The second stop finds nothing left to stop and answers false instead of raising an error.
  EXPECT_FALSE(Eval<bool>("StopCoroutine(co)"));
  Frames(2);
  EXPECT_EQ(Log(), "tick@0 still runs@0 tick@1") << "a coroutine stopping itself ends at its next wait";
  EXPECT_EQ(Running(), 0u);
}

// StartCoroutine also takes a coroutine made by the script and returns that same object, so the
// script can go on using its own handle. The extra argument 7 reaches the body as n.
TEST_F(FrameWaitTest, AnExistingCoroutineCanBeHandedToTheScheduler) {
  Run(R"(
    fresh = coroutine.create(function(n) note('fresh ' .. n); Yield(); note('fresh again') end)
    started = StartCoroutine(fresh, 7)
  )");
  EXPECT_TRUE(Eval<bool>("started == fresh"));
  Frames(1);
  EXPECT_EQ(Log(), "fresh 7@0 fresh again@1");
  // After frame 1 the body has returned and the coroutine is dead, so it cannot be scheduled a
  // second time.
  EXPECT_EQ(ErrorOf("StartCoroutine(fresh)"), "StartCoroutine: the coroutine is running or dead");
  EXPECT_EQ(ErrorOf("StartCoroutine(42)"), "bad argument #1 to 'StartCoroutine' (function or coroutine expected, got number 42)");
}

TEST_F(FrameWaitTest, WaitsOutsideAScheduledCoroutineAreErrors) {
  EXPECT_EQ(ErrorOf("WaitForSeconds(1)"), "WaitForSeconds: call it inside a coroutine started with StartCoroutine");
  // Being inside some coroutine is not enough; the scheduler must have started it. The message
  // arrives with two positions in front, and ErrorOf strips only the first, so one 'test:1: '
  // remains in the expected text.
  EXPECT_EQ(ErrorOf("coroutine.wrap(function() Yield() end)()"), "test:1: Yield: call it inside a coroutine started with StartCoroutine");
  // Bad arguments are tried inside a scheduled coroutine, where the wait itself is allowed. The
  // pcall runs in the first step, so 'bad' is already set when Run returns.
  Run("StartCoroutine(function() local ok, e = pcall(WaitForSeconds, 'soon'); bad = e end)");
  EXPECT_EQ(Eval<std::string>("bad"), "bad argument #1 to 'WaitForSeconds' (number expected, got string 'soon')");
  Run("StartCoroutine(function() local ok, e = pcall(Yield, 5); bad = e end)");
  EXPECT_EQ(Eval<std::string>("bad"), "bad argument #1 to 'Yield' (nothing or a wait object such as a request expected, got number 5)");
}

TEST_F(FrameWaitTest, ALuaErrorEndsTheCoroutineAndIsReportedWithItsTraceback) {
  Run("function deal() Yield(); error('wall is empty') end\nStartCoroutine(deal)");
  Frames(2);
  ASSERT_EQ(Exceptions().size(), 1u);
  // For a coroutine the traceback is part of the condition text, after the first line break, so
  // the message is cut off there before it is compared.
  const std::string report = Exceptions()[0].condition;
  EXPECT_EQ(report.substr(0, report.find('\n')), "test:1: wall is empty");
  EXPECT_NE(report.find("in function 'error'"), std::string::npos) << report;
  EXPECT_NE(report.find("test:1: in function <test:1>"), std::string::npos) << report;
  EXPECT_EQ(Running(), 0u);
}

// Coroutines live only as long as the pump's host object. Once it is destroyed the waiting one is
// dropped without another tick, and a new StartCoroutine is refused, although the Lua state itself
// is still open.
TEST_F(FrameWaitTest, DestroyingThePumpStopsItsCoroutines) {
  Run("StartCoroutine(function() while true do note('tick'); Yield() end end)");
  EXPECT_EQ(Running(), 1u);
  DestroyImmediate(*host);
  Frames(2);
  EXPECT_EQ(Log(), "tick@0");
  EXPECT_EQ(Running(), 0u);
  EXPECT_EQ(ErrorOf("StartCoroutine(function() end)"),
            "StartCoroutine: no frame pump runs for this Lua state (LuaState::AttachFramePump; its host may have been destroyed)");
}

// The reverse of the case above: the host stays and the Lua state goes. The engine's task count
// must fall at once, because a task left behind would resume into a closed state in the next
// frame.
TEST_F(FrameWaitTest, ClosingTheStateStopsItsCoroutines) {
  Run("StartCoroutine(function() while true do Yield() end end)");
  EXPECT_EQ(engine->runningTaskCount(), 1u);
  lua.reset();
  EXPECT_EQ(engine->runningTaskCount(), 0u);
  Frames(1);
}

}  // namespace
}  // namespace tilehaven
