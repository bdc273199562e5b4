// The debug options' way into the Lua program's game configuration, through the Lua host.
//
// Follows _G.HallConfigConst.game_configs.<game> with ordinary Lua indexing in the state of
// Game.luaClient; no host, or a step that is not a table, means the game is not reachable. A
// Lua error on the way (a metamethod that fails) comes back as LuaError to the caller.
#pragma once

#include "diagnostics/HallConfigAccess.h"

namespace OrvoGameLuaFramework {

class LuaHallConfig : public HallConfigAccess {
 public:
  std::optional<std::string> GameUrl(const std::string& game) override;
  bool SetGameUrl(const std::string& game, const std::string& url) override;
};

}  // namespace OrvoGameLuaFramework
