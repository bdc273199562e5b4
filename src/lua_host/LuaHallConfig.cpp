// The game configuration path, walked by a small Lua chunk in the host's state.
#include "lua_host/LuaHallConfig.h"

#include <cstring>

#include "lua_host/LuaBundleClient.h"
#include "lua_host/binding/lua_state.h"
#include "lua_host/binding/protected_call.h"
#include "startup/Game.h"

namespace OrvoGameLuaFramework {
namespace {

// (game[, url]) -> the url's text form ("" when nil), or true after setting it; nil when a step
// of the path is missing.
constexpr const char* kChunk = R"(
local game, url = ...
local hall = _G.HallConfigConst
if type(hall) ~= "table" then return nil end
local configs = hall.game_configs
if type(configs) ~= "table" then return nil end
local entry = configs[game]
if type(entry) ~= "table" then return nil end
if url ~= nil then entry.url = url return true end
if entry.url == nil then return "" end
return tostring(entry.url)
)";

lua_State* HostState() {
  auto* host = dynamic_cast<LuaBundleClient*>(Game::luaClient.get());
  tilehaven::lua::LuaState* state = host != nullptr ? host->LuaState() : nullptr;
  return state != nullptr ? state->state() : nullptr;
}

// Runs the chunk with the game (and the url); leaves its one result on the stack.
void RunChunk(lua_State* L, const std::string& game, const std::string* url) {
  tilehaven::lua::LoadChunk(L, kChunk, std::strlen(kChunk), "=HallConfigConst");
  lua_pushlstring(L, game.data(), game.size());
  if (url != nullptr) lua_pushlstring(L, url->data(), url->size());
  tilehaven::lua::ProtectedCall(L, url != nullptr ? 2 : 1, 1);
}

}  // namespace

std::optional<std::string> LuaHallConfig::GameUrl(const std::string& game) {
  lua_State* L = HostState();
  if (L == nullptr) return std::nullopt;
  tilehaven::lua::StackRestore restore(L);
  RunChunk(L, game, nullptr);
  if (lua_type(L, -1) != LUA_TSTRING) return std::nullopt;
  std::size_t length = 0;
  const char* text = lua_tolstring(L, -1, &length);
  return std::string(text, length);
}

bool LuaHallConfig::SetGameUrl(const std::string& game, const std::string& url) {
  lua_State* L = HostState();
  if (L == nullptr) return false;
  tilehaven::lua::StackRestore restore(L);
  RunChunk(L, game, &url);
  return lua_toboolean(L, -1) != 0;
}

}  // namespace OrvoGameLuaFramework
