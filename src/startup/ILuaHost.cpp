// The installed Lua host.
#include "startup/ILuaHost.h"

#include <utility>

#include "platform/process_reset.h"

namespace {

// Keeps the single installer in a function-local static, built on first use, so the slot exists
// however early it is called.
LuaHostInstaller& Slot() {
  static LuaHostInstaller installer;
  return installer;
}

const bool registered = (tilehaven::RegisterProcessReset([] { Slot() = {}; }), true);

}  // namespace

void InstallLuaHost(LuaHostInstaller installer) { Slot() = std::move(installer); }
const LuaHostInstaller& InstalledLuaHost() { return Slot(); }
