// LuaBundleLoader: the Lua state's only script source, the "lua" bundles of resource projects.
//
// A script name is "path" (the framework project) or "project:path" (further ":" pieces are
// ignored). Only the last component of the path counts, without its extension: the scripts of
// one project share one flat name space, so "ui/Login.lua" and "Login" are the same asset. The
// text asset is loaded synchronously through the resource manager; its bytes go to Lua as they
// are (source or precompiled chunk).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lua_host/binding/lua_state.h"

namespace OrvoGameLuaFramework {

struct ScriptAddress {
  std::string projectName;
  std::string assetName;
};

// Where a script name points; never fails (an odd name just finds no asset).
ScriptAddress ParseScriptName(const std::string& fileName);

class LuaBundleLoader : public tilehaven::lua::LuaScriptLoader {
 public:
  // The script's bytes; throws std::runtime_error "fileName:{0} projectName:{1} assetName:{2}"
  // when the project's "lua" bundle has no text asset of that name.
  std::vector<std::uint8_t> ReadFile(const std::string& fileName) override;

  // The most recent request, kept after the call.
  std::string projectName;
  std::string assetName;
};

}  // namespace OrvoGameLuaFramework
