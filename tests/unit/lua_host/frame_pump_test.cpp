// The frame pump's beats: order of the three beats, subscribers with their tables, failures.
#include <gtest/gtest.h>

#include <string>

#include "lua_fixture.h"

namespace tilehaven {
namespace {

using FramePumpTest = test::ShellLuaTest;

// Adding the same function again with another table changes nothing: the first table stays, so
// 'ignored' is not logged and the count is 1. Remove needs only the function, which leaves n at 3
// after the fourth frame.
TEST_F(FramePumpTest, BeatsRunEachFrameWithTheSubscribersTables) {
  Run(R"(
    log = {}
    local counter = {name = 'counter', n = 0}
    function counter.tick(self) self.n = self.n + 1; log[#log + 1] = self.name end
    UpdateBeat:Add(counter.tick, counter)
    UpdateBeat:Add(counter.tick, {name = 'ignored'})
    LateUpdateBeat:Add(function() log[#log + 1] = 'late' end)
    fixed = 0
    FixedUpdateBeat:Add(function() fixed = fixed + 1 end)
    ticks = counter
  )");
  Frames(3);
  EXPECT_EQ(Eval<std::string>("table.concat(log, ' ')"), "counter late counter late counter late");
  EXPECT_EQ(Eval<int>("UpdateBeat.count"), 1);
  // Compared with the engine's own step count, since fixed steps need not match frames one to one.
  EXPECT_EQ(Eval<int>("fixed"), static_cast<int>(engine->time().fixedStepCount));
  EXPECT_TRUE(Eval<bool>("UpdateBeat:Remove(ticks.tick)"));
  Frames(1);
  EXPECT_EQ(Eval<int>("ticks.n"), 3);
  EXPECT_EQ(Eval<std::string>("tostring(LateUpdateBeat)"), "LateUpdateBeat");
}

TEST_F(FramePumpTest, AFailingSubscriberIsReportedAndTheOthersStillRun) {
  Run(R"(
    calls = 0
    UpdateBeat:Add(function() error('broken beat') end)
    UpdateBeat:Add(function() calls = calls + 1 end)
  )");
  Frames(2);
  EXPECT_EQ(Eval<int>("calls"), 2);
  ASSERT_EQ(Exceptions().size(), 2u);
  EXPECT_EQ(Exceptions()[0].condition, "test:3: broken beat");
  EXPECT_NE(Exceptions()[0].stackTrace.find("stack traceback:"), std::string::npos);
}

}  // namespace
}  // namespace tilehaven
