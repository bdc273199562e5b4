// A fixture with an engine under the manual clock and a fresh Lua state with the binding layer.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <string_view>

#include "lua_host/binding/frame_pump.h"
#include "lua_host/binding/lua_state.h"
#include "lua_host/registrations/shell_bindings.h"
#include "platform/scene_object.h"
#include "support/engine_fixture.h"

namespace tilehaven::test {

class LuaTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    lua = std::make_unique<lua::LuaState>();
  }
  void TearDown() override {
    lua.reset();
    EngineTest::TearDown();
  }

  void Run(std::string_view code) { lua->DoString(code, "test"); }
  template <class T>
  T Eval(std::string_view expression) {
    return lua->Evaluate<T>("return " + std::string(expression), "test");
  }
  // The message of the Lua error that `code` raises, without the "chunk:line: " position, or
  // "(no error)".
  std::string ErrorOf(std::string_view code) {
    std::string wrapped = "local ok, e = pcall(function() " + std::string(code) + "\nend) return ok and '(no error)' or tostring(e)";
    std::string message = lua->Evaluate<std::string>(wrapped, "test");
    return std::regex_replace(message, std::regex("^[^:\\n]+:[0-9]+: "), "");
  }

  std::unique_ptr<lua::LuaState> lua;
};

// The shell's classes registered and the frame pump running on a persistent object.
class ShellLuaTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    lua::RegisterShellBindings(lua->state());
    host = &SceneObject::Create("LuaHost");
    host->KeepAcrossSceneChanges();
    lua->AttachFramePump(*host);
  }
  SceneObject* host = nullptr;
};

}  // namespace tilehaven::test
