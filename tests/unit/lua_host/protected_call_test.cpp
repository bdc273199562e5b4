// Protected calls: Lua errors come back as LuaError with traceback; C++ failures reach Lua.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "lua_fixture.h"
#include "lua_host/binding/class_builder.h"
#include "lua_host/binding/lua_error.h"

namespace tilehaven {
namespace {

using lua::LuaError;

template <class Call>
std::string FailureOf(Call&& call) {
  try {
    call();
  } catch (const LuaError& error) {
    return error.message();
  }
  return "(no error)";
}

class ProtectedCallTest : public test::LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    struct Host {};
    lua::Class<Host>(lua->state(), "Host")
        .Static("Fail", [](const std::string& why) -> int { throw std::runtime_error("Host.Fail: " + why); })
        .Static("CallBack", [](std::function<void()> f) { f(); });
  }
};

TEST_F(ProtectedCallTest, ALuaErrorComesBackAsLuaErrorWithMessageAndTraceback) {
  Run("function inner() error('tiles ran out') end\nfunction outer() inner() end");
  lua::LuaFunctionRef outer = lua->GetFunction("outer");
  try {
    outer.Call();
    FAIL() << "the call should have thrown";
  } catch (const LuaError& error) {
    EXPECT_EQ(error.message(), "test:1: tiles ran out");
    EXPECT_NE(error.traceback().find("stack traceback:"), std::string::npos);
    EXPECT_NE(error.traceback().find("in function 'inner'"), std::string::npos) << error.traceback();
    EXPECT_NE(error.traceback().find("test:2: in function <test:2>"), std::string::npos) << error.traceback();
    EXPECT_NE(std::string(error.what()).find("tiles ran out\nstack traceback:"), std::string::npos) << error.what();
  }
  EXPECT_EQ(lua_gettop(lua->state()), 0) << "the stack is balanced after a failure";
}

TEST_F(ProtectedCallTest, SyntaxAndRuntimeErrorsOfChunksThrow) {
  EXPECT_EQ(FailureOf([&] { lua->DoString("local = 1", "broken"); }), "broken:1: '<name>' expected near '='");
  EXPECT_EQ(FailureOf([&] { lua->DoString("local t = nil; t.x = 1", "chunk"); }), "chunk:1: attempt to index local 't' (a nil value)");
  EXPECT_EQ(FailureOf([&] { lua->DoString("error({})", "chunk"); }), "(error object is a table value)");
}

TEST_F(ProtectedCallTest, CppFailuresBecomeLuaErrorsThatScriptsCanCatch) {
  EXPECT_EQ(ErrorOf("Host.Fail('no bundle')"), "Host.Fail: no bundle");
  // Lua calls C++, which calls Lua, which fails: the inner error travels back up as a Lua error
  // of the outer script, with the inner message.
  std::string message = ErrorOf("Host.CallBack(function() error('inner failure') end)");
  EXPECT_EQ(message.substr(0, message.find('\n')), "test:1: inner failure");
  EXPECT_EQ(lua_gettop(lua->state()), 0);
}

TEST_F(ProtectedCallTest, TableReferencesIndexThroughMetatablesInAProtectedCall) {
  Run(R"(
    base = { greet = function() return 'hi' end }
    object = setmetatable({}, { __index = base })
    broken = setmetatable({}, { __index = function() error('no such field') end })
  )");
  lua::LuaTableRef object = lua->GetTable("object");
  EXPECT_EQ(object.GetFunction("greet").Invoke<std::string>(), "hi");
  EXPECT_TRUE(object.GetFunction("missing") == nullptr);
  EXPECT_THROW(lua->GetTable("broken").Get<int>("x"), LuaError);
  EXPECT_EQ(lua_gettop(lua->state()), 0);
}

// The function the C function below calls (a lua_CFunction cannot capture it).
const lua::LuaFunctionRef* sumFunction = nullptr;
int SumOfOneToEighteen() { return sumFunction->Invoke<int>(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18); }

// A call from a C function whose frame is full grows the stack first; one from the empty bottom
// frame uses the room Lua gives every frame. Both see all their arguments.
TEST_F(ProtectedCallTest, CallsIntoLuaFindStackRoomOnFullAndEmptyFrames) {
  Run("function sum(...) local s = 0; for _, v in ipairs({...}) do s = s + v end; return s end");
  lua::LuaFunctionRef sum = lua->GetFunction("sum");
  sumFunction = &sum;
  ASSERT_EQ(lua_gettop(lua->state()), 0);
  EXPECT_EQ(SumOfOneToEighteen(), 171);
  lua_pushcfunction(lua->state(), [](lua_State* L) -> int {
    for (int i = 1; i <= LUA_MINSTACK; ++i) lua_pushinteger(L, i);  // all the room the frame was given
    lua_pushinteger(L, SumOfOneToEighteen() + lua_tointeger(L, LUA_MINSTACK));
    return 1;
  });
  lua_setglobal(lua->state(), "sumOnAFullFrame");
  EXPECT_EQ(Eval<int>("sumOnAFullFrame()"), 171 + LUA_MINSTACK);
  EXPECT_EQ(lua_gettop(lua->state()), 0);
  sumFunction = nullptr;
}

}  // namespace
}  // namespace tilehaven
