// A fixture for Lua-bound behaviours: the framework project packed by tilehaven-pack with Lua
// classes and templates, the real Lua host attached and made Game::luaClient as the start-up
// sequence does once "Main" has returned, and templates instantiated from the packed bundle.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/lua_host/lua_host_fixture.h"
#include "lua_host/LuaBehaviour.h"
#include "lua_host/UpdateManager.h"
#include "lua_host/binding/lua_value.h"
#include "lua_host/lua_host_component_types.h"
#include "platform/bundle/tree_assets.h"
#include "platform/templates/component_factory.h"
#include "resources/AssetBundleManager.h"
#include "startup/Game.h"

namespace OrvoGameLuaFramework::test {

// Lua helpers shared by the classes: `calls` records "object:function" in call order, and
// `Recorder(names)` makes a class whose functions of those names record themselves.
constexpr const char* kRecorderLua = R"(
  calls = {}
  function class() return {fromClass = true} end
  function Recorder(names)
    local cls = {}
    cls.__index = cls
    function cls.new() return setmetatable({}, cls) end
    for _, name in ipairs(names) do
      cls[name] = function(self, ...)
        calls[#calls + 1] = self.gameObject.name .. ':' .. name
        last = {self = self, args = {...}}
      end
    end
    return cls
  end
  failures = {}
  function check(what, got, want)
    if got ~= want then failures[#failures + 1] = what .. ': got ' .. tostring(got) .. ', want ' .. tostring(want) end
  end
)";

// A template whose root carries a LuaBehaviour of class `luaFile` (in the framework project).
inline std::string BehaviourTemplate(const std::string& rootName, const std::string& luaFile, const std::string& extraFields = "",
                                     const std::string& children = "[]") {
  return R"({"format": 1, "root": {"name": ")" + rootName + R"(", "components": [
    {"type": "LuaBehaviour", "fields": {"projectName": "OrvoGameLuaFramework", "luaFileName": ")" +
         luaFile + "\"" + extraFields + R"(}}], "children": )" + children + "}}";
}

class BehaviourTest : public LuaHostTest {
 protected:
  void SetUp() override {
    LuaHostTest::SetUp();
    RegisterLuaHostComponentTypes(tilehaven::ComponentFactory::Global());
  }

  // Packs the framework project (Main.lua = recorder helpers + `main`, an empty Main if none, the given Lua classes and
  // templates of the "ui" bundle), attaches the host and makes it Game::luaClient.
  LuaBundleClient& Start(const std::string& main, const ProjectFiles& classes, const ProjectFiles& templates) {
    ProjectFiles files{{"lua/Main.lua", std::string(kRecorderLua) + (main.empty() ? "function Main() end" : main)}};
    for (const auto& [name, text] : classes) files["lua/" + name + ".lua"] = text;
    for (const auto& [name, text] : templates) files["ui/" + name + ".json"] = text;
    Pack("OrvoGameLuaFramework", files);
    LuaBundleClient& host = Attach();
    EXPECT_EQ(host.attachError(), "");
    entry->AddComponent<UpdateManager>();
    Game::luaClient = host.handle();
    host_ = &host;
    return host;
  }

  tilehaven::SceneObject* Instantiate(const std::string& templateName, tilehaven::Transform* parent = nullptr) {
    auto asset = OrvoABManager::AssetBundleManager::LoadAsset<tilehaven::ObjectTemplate>("OrvoGameLuaFramework", "ui", templateName);
    EXPECT_NE(asset, nullptr) << templateName;
    return asset != nullptr ? asset->Instantiate(parent) : nullptr;
  }
  LuaBehaviour& Behaviour(tilehaven::SceneObject* object) {
    EXPECT_NE(object, nullptr);
    LuaBehaviour* behaviour = object->GetComponent<LuaBehaviour>();
    EXPECT_NE(behaviour, nullptr);
    return *behaviour;
  }

  tilehaven::lua::LuaState& State() { return Lua(*host_); }
  std::vector<std::string> Calls() { return State().Evaluate<std::vector<std::string>>("return calls"); }
  void ClearCalls() { State().DoString("calls = {}"); }
  std::vector<std::string> Failures() { return State().Evaluate<std::vector<std::string>>("return failures"); }

  std::vector<std::string> Warnings() const {
    std::vector<std::string> result;
    for (const auto& message : logged) {
      if (message.type == tilehaven::LogType::Warning) result.push_back(message.condition);
    }
    return result;
  }
  std::vector<std::string> ExceptionTexts() const {
    std::vector<std::string> result;
    for (const auto& message : Exceptions()) result.push_back(message.condition);
    return result;
  }

  LuaBundleClient* host_ = nullptr;
};

}  // namespace OrvoGameLuaFramework::test
