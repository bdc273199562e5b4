// The Lua program's game configuration as the debug options reach it.
//
// The configuration lives in Lua (_G.HallConfigConst.game_configs.<game>.url), above this layer,
// so the Lua host installs the access (lua_host/LuaHallConfig.h). Without an installed access, or
// while the Lua host does not exist, no game is reachable.
#pragma once

#include <optional>
#include <string>

class HallConfigAccess {
 public:
  virtual ~HallConfigAccess() = default;
  // The text form of the game's "url" (empty when it has none), or none when the Lua host does
  // not exist or a step of the path is missing.
  virtual std::optional<std::string> GameUrl(const std::string& game) = 0;
  // Sets the game's "url"; false (and nothing changed) when the game is not reachable.
  virtual bool SetGameUrl(const std::string& game, const std::string& url) = 0;
};
