// UpdateManager for Lua: the global component class with its static registrations and lists.
#include "lua_host/registrations/update_manager_binding.h"

#include "lua_host/UpdateManager.h"
#include "lua_host/binding/class_builder.h"
#include "lua_host/registrations/callback_list_value.h"

namespace tilehaven::lua {

// Publishes UpdateManager to Lua as a global class built on Component, which must already be
// registered in the same state. Scripts work through its static members: a register and a remove
// function for each of the three update phases, and the three callback lists themselves, bound as
// static fields beside those functions.
void RegisterUpdateManager(lua_State* L) {
  Class<UpdateManager>(L, "UpdateManager")
      .Base<Component>()
      .Addable()
      .Static("RegisterUpdate", &UpdateManager::RegisterUpdate)
      .Static("RegisterFixedUpdate", &UpdateManager::RegisterFixedUpdate)
      .Static("RegisterLateUpdate", &UpdateManager::RegisterLateUpdate)
      .Static("RemoveUpdate", &UpdateManager::RemoveUpdate)
      .Static("RemoveFixedUpdate", &UpdateManager::RemoveFixedUpdate)
      .Static("RemoveLateUpdate", &UpdateManager::RemoveLateUpdate)
      .StaticField("onUpdate", &UpdateManager::onUpdate)
      .StaticField("onFixedUpdate", &UpdateManager::onFixedUpdate)
      .StaticField("onLateUpdate", &UpdateManager::onLateUpdate);
}

}  // namespace tilehaven::lua
