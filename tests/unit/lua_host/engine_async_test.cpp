// Engine.AsyncOperation and Engine.FrameTask through a real Lua state on the manual clock:
// waiting with Yield, progress, results, errors, stops and the completed handler.
#include <gtest/gtest.h>

#include <string>

#include "lua_fixture.h"

namespace tilehaven {
namespace {

using EngineAsyncTest = test::ShellLuaTest;

TEST_F(EngineAsyncTest, AnOperationAScriptCompletesWakesItsWaitersWithTheResultOnce) {
  // The coroutine waits on the operation and, on waking, records the frame number, the result and
  // the progress. The handler counts its calls separately, so the two ways of hearing about
  // completion can be told apart.
  Run(R"(
    op = Engine.AsyncOperation.New()
    calls = 0
    op.completed = function(o) calls = calls + 1; seenInHandler = o.result end
    StartCoroutine(function() Yield(op); woke = Engine.Time.frameCount .. ' ' .. op.result .. ' ' .. op.progress end)
    op:SetProgress(0.25)
  )");
  Frames(3);
  EXPECT_EQ(Eval<std::string>("tostring(woke) .. ' ' .. op.progress .. ' ' .. tostring(op.keepWaiting)"), "nil 0.25 true");
  Run("op:Complete('tiles')");
  // Complete does not resume the waiter itself. Three frames have passed, so it wakes in frame 4,
  // with progress at 1 although the script last set 0.25.
  Frames(1);
  EXPECT_EQ(Eval<std::string>("woke"), "4 tiles 1");
  EXPECT_EQ(Eval<std::string>("calls .. ' ' .. seenInHandler .. ' ' .. op.error .. '|'"), "1 tiles |");
  // An operation ends once: both Complete and Fail refuse a finished one, so the first outcome
  // stands.
  EXPECT_EQ(ErrorOf("op:Complete(2)"), "Complete: the operation is done already");
  EXPECT_EQ(ErrorOf("op:Fail('late')"), "Fail: the operation is done already");

  Run("failed = Engine.AsyncOperation.New(); failed:Fail('服务器繁忙')");
  EXPECT_EQ(Eval<std::string>("tostring(failed.isDone) .. ' ' .. failed.error .. ' ' .. tostring(failed.result)"), "true 服务器繁忙 nil");
  // An empty reason is refused, because a successful operation also has an empty error text.
  EXPECT_EQ(ErrorOf("Engine.AsyncOperation.New():Fail('')"), "Fail: an operation fails with a text saying why");
  EXPECT_EQ(ErrorOf("op.isDone = false"), "property 'isDone' of Engine.AsyncOperation is read-only");
}

TEST_F(EngineAsyncTest, AFrameTaskIsAnOperationOfALuaFunctionRunByTheFrames) {
  // Start runs up to the first Yield, so progress is 0.25 at once. Each frame's update reads the
  // value before the task takes its next step, giving 0.25, 0.5, 0.75 and 1. The task returns in
  // the fourth frame, and the fifth reads 1 again. The first returned value becomes the result.
  Run(R"(
    deal = Engine.FrameTask.Start(function(task)
      for i = 1, 4 do task:SetProgress(i / 4); Yield() end
      return 'dealt', 'ignored'
    end)
    progress = {}
    UpdateBeat:Add(function() progress[#progress + 1] = deal.progress end)
    StartCoroutine(function() Yield(deal); after = deal.result end)
  )");
  EXPECT_EQ(Eval<double>("deal.progress"), 0.25) << "the first step runs inside Start";
  Frames(5);
  EXPECT_EQ(Eval<std::string>("table.concat(progress, ' ') .. ' ' .. after .. ' ' .. tostring(deal.isDone)"),
            "0.25 0.5 0.75 1 1 dealt true")
      << "each frame's update reads what the task set in the frame before";
  EXPECT_TRUE(Eval<bool>("deal.coroutine == nil and deal:Stop() == false")) << "ended: nothing to stop";
  EXPECT_EQ(ErrorOf("Engine.FrameTask.Start(nil)"), "bad argument #1 to 'FrameTask.Start' (function expected, got nil)");

  // A Lua error: the task fails with its message, which also goes to the console log.
  Run("broken = Engine.FrameTask.Start(function() Yield(); error('no tiles left') end)");
  // The error comes after a Yield, so it is raised in this frame and not inside Start.
  Frames(1);
  EXPECT_EQ(Eval<std::string>("broken.error"), "test:1: no tiles left");
  // An ASSERT, because the next line indexes the first entry.
  ASSERT_EQ(Exceptions().size(), 1u);
  EXPECT_NE(Exceptions()[0].condition.find("no tiles left"), std::string::npos);

  // Stopped from outside, or by the frame pump going: it fails with "stopped", handler called.
  Run(R"(
    waiting = Engine.FrameTask.Start(function() WaitForSeconds(60) end)
    waiting.completed = function(t) stoppedWith = t.error end
    stopped = waiting:Stop()
    forever = Engine.FrameTask.Start(function() while true do Yield() end end)
  )");
  // No frame has run since Stop, so the completed handler was called within it.
  EXPECT_EQ(Eval<std::string>("tostring(stopped) .. ' ' .. stoppedWith .. ' ' .. waiting.error"), "true stopped stopped");
  Frames(2);
  // Destroying the host ends the frame pump, and the endless task is failed with "stopped" instead
  // of being left pending. A task started afterwards raises at once, as no frames would ever run
  // it.
  DestroyImmediate(*host);
  EXPECT_EQ(Eval<std::string>("forever.error"), "stopped");
  EXPECT_EQ(ErrorOf("Engine.FrameTask.Start(function() end)"),
            "StartCoroutine: no frame pump runs for this Lua state (LuaState::AttachFramePump; its host may have been destroyed)");
}

}  // namespace
}  // namespace tilehaven
