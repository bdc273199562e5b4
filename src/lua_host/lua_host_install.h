// Installs LuaBundleClient as the Lua host of the start-up sequence.
#pragma once

#include "lua_host/LuaBundleClient.h"

namespace OrvoGameLuaFramework {

// The entry object gets UpdateManager when it wakes and LuaBundleClient, with these
// registrations, when the framework project is ready; the debug options reach the Lua
// configuration through that host, and templates may carry the Lua scroll view and its cells.
void InstallLuaBundleClient(LuaBundleClient::Registrations registrations);

}  // namespace OrvoGameLuaFramework
