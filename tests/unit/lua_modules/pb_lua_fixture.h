// Test harness for the pb modules: a real Lua state with the modules preloaded, Lua helpers for
// comparing tables and errors, and protoc as an external peer.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "lua_modules/pb/lua_pb.h"
#include "support/test_files.h"
#include "support/test_paths.h"

namespace tilehaven::test {

// Lua helpers every pb test chunk can use.
inline constexpr const char* kPbLuaHelpers = R"lua(
pb = require "pb"
buffer = require "pb.buffer"
slice = require "pb.slice"
conv = require "pb.conv"

local function show(v)
  if type(v) == "string" then return string.format("%q", v) end
  return tostring(v)
end

-- Deep comparison; raises with the path of the first difference.
function eq(actual, expected, path)
  path = path or "value"
  if type(actual) ~= "table" or type(expected) ~= "table" then
    if actual ~= expected and not (actual ~= actual and expected ~= expected) then
      error(path .. ": expected " .. show(expected) .. ", got " .. show(actual), 2)
    end
    return
  end
  for k, v in pairs(expected) do eq(actual[k], v, path .. "." .. tostring(k)) end
  for k, v in pairs(actual) do
    if rawget(expected, k) == nil then error(path .. "." .. tostring(k) .. ": unexpected " .. show(v), 2) end
  end
end

-- Asserts that f(...) fails with a message containing text (plain search).
function fails(text, f, ...)
  local ok, message = pcall(f, ...)
  if ok then error("expected failure containing '" .. text .. "', but the call succeeded", 2) end
  if not tostring(message):find(text, 1, true) then
    error("expected failure containing '" .. text .. "', got '" .. tostring(message) .. "'", 2)
  end
end

function hex(s) return pb.tohex(s) end
)lua";

struct ProcessResult {
  int status = -1;
  std::string output;
};

// The folder of the fixture .proto files and a descriptor set of both, built by protoc once per
// test process.
inline std::filesystem::path ProtoFixtures() { return FixturesDir() / "pb"; }

inline const std::filesystem::path& FixtureDescriptorSet() {
  static TemporaryFolder folder;
  static std::filesystem::path path = [] {
    auto out = folder / "fixtures.pb";
    std::string command =
        "protoc -I '" + ProtoFixtures().string() + "' --include_imports -o '" + out.string() + "' game2.proto game3.proto";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("protoc failed: " + command);
    return out;
  }();
  return path;
}

// Runs protoc with arguments, feeding it input on standard input.
inline ProcessResult RunProtoc(const std::string& arguments, const std::string& input) {
  TemporaryFolder folder;
  WriteFile(folder / "in", input);
  std::string command = "protoc -I '" + ProtoFixtures().string() + "' " + arguments + " < '" + (folder / "in").string() + "' > '" +
                        (folder / "out").string() + "' 2>&1";
  ProcessResult result;
  result.status = std::system(command.c_str());
  result.output = ReadFile(folder / "out");
  return result;
}

class PbLuaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
    tilehaven::pb::PreloadModules(L);
    ASSERT_EQ(Run(kPbLuaHelpers), "");
  }

  void TearDown() override { lua_close(L); }

  // Runs a chunk; returns "" on success or the error with a traceback.
  std::string Run(const std::string& code) {
    lua_getglobal(L, "debug");
    lua_getfield(L, -1, "traceback");
    lua_remove(L, -2);
    int handler = lua_gettop(L);
    std::string error;
    if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, 0, handler) != 0) {
      error = lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "(error object is not a string)";
    }
    lua_settop(L, 0);
    return error;
  }

  void SetGlobal(const char* name, const std::string& bytes) {
    lua_pushlstring(L, bytes.data(), bytes.size());
    lua_setglobal(L, name);
  }

  std::string GetGlobal(const char* name) {
    lua_getglobal(L, name);
    size_t size = 0;
    const char* bytes = lua_tolstring(L, -1, &size);
    std::string value = bytes != nullptr ? std::string(bytes, size) : std::string();
    lua_pop(L, 1);
    return value;
  }

  // Loads the fixture schema into the state.
  void LoadFixtures() {
    SetGlobal("fixture_path", FixtureDescriptorSet().string());
    ASSERT_EQ(Run("assert(pb.loadfile(fixture_path))"), "");
  }

  lua_State* L = nullptr;
};

}  // namespace tilehaven::test
