// Script finalizers set on newproxy metatables run protected: an error never unwinds C++ code.
#include <gtest/gtest.h>

#include <string>

#include "diagnostics/LogUtil.h"
#include "lua_fixture.h"
#include "lua_host/binding/class_builder.h"
#include "platform/services/app_paths.h"
#include "support/test_files.h"
#include "support/test_paths.h"

namespace tilehaven {
namespace {

// Counts its live instances, so a skipped C++ destructor shows as one that never goes.
struct Tracked {
  Tracked() { ++alive; }
  Tracked(const Tracked&) { ++alive; }
  ~Tracked() { --alive; }
  static inline int alive = 0;
};

class GuardedFinalizerTest : public test::LuaTest {};

TEST_F(GuardedFinalizerTest, AnErrorInAScriptFinalizerIsLoggedAndNeverJumpsOverTheCppBodyThatAllocated) {
  lua::Class<Tracked>(lua->state(), "Tracked").Constructor<>();
  Tracked::alive = 0;
  // Every allocation check runs a whole collection; the proxy dies just before New, so its
  // finalizer runs inside the allocation New's C++ body makes for the new userdata.
  Run(R"(
    collectgarbage('setstepmul', 1000000)
    collectgarbage('setpause', 0)
    local proxy = newproxy(true)
    getmetatable(proxy).__gc = function() error('finalizer failed') end
    collectgarbage()
    proxy = nil
    ok, made = pcall(Tracked.New)
    collectgarbage('setpause', 200)
    collectgarbage('setstepmul', 200)
  )");
  EXPECT_EQ(lua->Evaluate<std::string>("return tostring(ok) .. ' ' .. type(made)"), "true userdata");
  lua.reset();
  EXPECT_EQ(Tracked::alive, 0) << "a C++ object of New's body was never destroyed";
  auto exceptions = Exceptions();
  ASSERT_EQ(exceptions.size(), 1u);
  EXPECT_NE(exceptions[0].condition.find("error in __gc metamethod: "), std::string::npos) << exceptions[0].condition;
  EXPECT_NE(exceptions[0].condition.find("finalizer failed"), std::string::npos) << exceptions[0].condition;
  EXPECT_NE(exceptions[0].stackTrace.find("stack traceback:"), std::string::npos);
}

TEST_F(GuardedFinalizerTest, AFinalizerErrorThatCannotBeLoggedGoesToStandardErrorAndTheProcessLives) {
  // The file log takes exceptions from the console log; its folder lies below a regular file.
  test::TemporaryFolder folder;
  test::WriteFile(folder / "file", "");
  AppPaths::Set({folder / "data", folder / "builtin", folder / "file" / "cache"});
  OrvoGameLuaFramework::LogUtil::CheckLog();
  testing::internal::CaptureStderr();
  Run(R"(
    local proxy = newproxy(true)
    getmetatable(proxy).__gc = function() error('finalizer failed') end
    proxy = nil
    collectgarbage()
  )");
  std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("error in __gc metamethod: "), std::string::npos) << errors;
  EXPECT_NE(errors.find("finalizer failed"), std::string::npos) << errors;
  EXPECT_NE(errors.find("(not logged: cannot "), std::string::npos) << errors;
  EXPECT_EQ(Eval<int>("1 + 1"), 2) << "the state goes on";
}

TEST_F(GuardedFinalizerTest, ProxiesKeepTheirBehaviour) {
  Run(R"(
    finalized = {}
    local a = newproxy(true)
    local mt = getmetatable(a)
    mt.__index = function(_, k) return 'field ' .. k end
    mt.__gc = function(p) finalized[#finalized + 1] = (p == a) and 'a' or 'other' end
    local b = newproxy(a)  -- shares a's metatable and its finalizer
    plain = newproxy()
    read = a.x
    sameMetatable = getmetatable(b) == mt
    a, b = nil, nil
    collectgarbage()
    collectgarbage()
  )");
  EXPECT_EQ(Eval<std::string>("read"), "field x");
  EXPECT_TRUE(Eval<bool>("sameMetatable and getmetatable(plain) == nil"));
  EXPECT_EQ(Eval<int>("#finalized"), 2);
  EXPECT_NE(ErrorOf("newproxy(5)").find("boolean or proxy expected"), std::string::npos);
  EXPECT_TRUE(Exceptions().empty());
}

}  // namespace
}  // namespace tilehaven
