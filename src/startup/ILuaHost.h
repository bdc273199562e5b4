// ILuaHost: the Lua host as the start-up sequence sees it, and how the shell installs one.
//
// The start routine adds the host to the entry object once the framework project is ready
// (attaching runs the entry script and "Main" inside that call), then waits until the host is
// ready. The host is a component implementing this interface; which one is the shell's choice:
// it installs a LuaHostInstaller before the entry scene starts (tests install doubles).
//
// A host that fails to attach reports it through attachError(); it never becomes ready then,
// and the start routine shows an error instead of waiting for ever.
#pragma once

#include <functional>

#include "lua_host/ILuaHost.h"

namespace tilehaven {
class Component;
class SceneObject;
}  // namespace tilehaven

struct LuaHostInstaller {
  // Adds the host component to the entry object; the component must implement ILuaHost.
  std::function<tilehaven::Component&(tilehaven::SceneObject& entry)> attach;
};

// Process-wide; none installed means the routine cannot start Lua and says so. The process
// reset removes it.
void InstallLuaHost(LuaHostInstaller installer);
const LuaHostInstaller& InstalledLuaHost();
