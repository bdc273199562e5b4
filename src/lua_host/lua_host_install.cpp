#include "lua_host/lua_host_install.h"

#include "diagnostics/DebugOptions.h"
#include "lua_host/LuaHallConfig.h"
#include "lua_host/UpdateManager.h"
#include "platform/scene_object.h"
#include "startup/ILuaHost.h"

namespace OrvoGameLuaFramework {

void InstallLuaBundleClient(LuaBundleClient::Registrations registrations) {
  LuaHostInstaller installer;
  installer.attach = [registrations](tilehaven::SceneObject& entry) -> tilehaven::Component& {
    return entry.AddComponent<LuaBundleClient>(registrations);
  };
  installer.prepareEntry = [](tilehaven::SceneObject& entry) { entry.AddComponent<UpdateManager>(); };
  InstallLuaHost(std::move(installer));
  DebugOptions::SetHallConfigAccess(std::make_unique<LuaHallConfig>());
}

}  // namespace OrvoGameLuaFramework
