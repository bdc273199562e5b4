// OrvoLuaConst: where the Lua host finds scripts (the framework project and its "lua" bundle).
#pragma once

namespace OrvoGameLuaFramework {

struct OrvoLuaConst {
  // The framework resource project; scripts without a project name belong to it.
  static constexpr const char* framework = "OrvoGameLuaFramework";
  // The bundle of a project that holds its scripts.
  static constexpr const char* lua_bundle_name = "lua";
};

}  // namespace OrvoGameLuaFramework
