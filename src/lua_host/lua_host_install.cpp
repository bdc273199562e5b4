/*
 * Hands the start-up sequence two callbacks that put the Lua host's components on the entry
 * object, then sets up the debug options' configuration access and registers the scroll view with
 * the global component factory.
 */
#include "lua_host/lua_host_install.h"

#include "diagnostics/DebugOptions.h"
#include "lua_host/LuaHallConfig.h"
#include "lua_host/LuaScrollView.h"
#include "lua_host/UpdateManager.h"
#include "platform/scene_object.h"
#include "platform/templates/component_factory.h"
#include "startup/ILuaHost.h"

namespace OrvoGameLuaFramework {

void InstallLuaBundleClient(LuaBundleClient::Registrations registrations) {
  LuaHostInstaller installer;
  // Captures its own copy of the registrations, because the callback is stored and can run after
  // this function has returned.
  installer.attach = [registrations](tilehaven::SceneObject& entry) -> tilehaven::Component& {
    return entry.AddComponent<LuaBundleClient>(registrations);
  };
  installer.prepareEntry = [](tilehaven::SceneObject& entry) { entry.AddComponent<UpdateManager>(); };
  InstallLuaHost(std::move(installer));
  DebugOptions::SetHallConfigAccess(std::make_unique<LuaHallConfig>());
  LuaScrollView::Register(tilehaven::ComponentFactory::Global());
}

}  // namespace OrvoGameLuaFramework
