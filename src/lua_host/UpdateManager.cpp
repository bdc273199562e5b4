// UpdateManager: the shared lists and maps, registration and the three passes.
#include "lua_host/UpdateManager.h"

#include <stdexcept>
#include <utility>

#include "platform/process_reset.h"

using tilehaven::CallbackList;
using tilehaven::lua::LuaFunctionMap;
using tilehaven::lua::LuaFunctionRef;
using tilehaven::lua::LuaTableRef;

// Process-wide storage behind the component: the static calls register into the maps, and the
// three overrides hand the matching list and map to RunPass. Since nothing lives in the instance,
// entries outlast the component and stay until they are removed or Reset clears them.
CallbackList UpdateManager::onUpdate;
CallbackList UpdateManager::onFixedUpdate;
CallbackList UpdateManager::onLateUpdate;
LuaFunctionMap UpdateManager::updates;
LuaFunctionMap UpdateManager::lateUpdates;
LuaFunctionMap UpdateManager::fixedUpdates;

namespace {

// The comma expression registers the reset during static initialisation and then yields true,
// which gives the call a variable to initialise.
const bool registered = (tilehaven::RegisterProcessReset([] { UpdateManager::Reset(); }), true);

// Holds the nil check for the three public calls; `operation` completes the message, as in
// "UpdateManager.RegisterUpdate: func must be a Lua function, got nil".
void Register(LuaFunctionMap& map, LuaFunctionRef func, LuaTableRef table, const char* operation) {
  if (func == nullptr) throw std::invalid_argument(std::string("UpdateManager.") + operation + ": func must be a Lua function, got nil");
  map.Add(std::move(func), std::move(table));
}

}  // namespace

void UpdateManager::RegisterUpdate(LuaFunctionRef func, LuaTableRef table) {
  Register(updates, std::move(func), std::move(table), "RegisterUpdate");
}
void UpdateManager::RegisterFixedUpdate(LuaFunctionRef func, LuaTableRef table) {
  Register(fixedUpdates, std::move(func), std::move(table), "RegisterFixedUpdate");
}
void UpdateManager::RegisterLateUpdate(LuaFunctionRef func, LuaTableRef table) {
  Register(lateUpdates, std::move(func), std::move(table), "RegisterLateUpdate");
}

void UpdateManager::RemoveUpdate(const LuaFunctionRef& func) { updates.Remove(func); }
void UpdateManager::RemoveFixedUpdate(const LuaFunctionRef& func) { fixedUpdates.Remove(func); }
void UpdateManager::RemoveLateUpdate(const LuaFunctionRef& func) { lateUpdates.Remove(func); }

void UpdateManager::Reset() {
  (void)registered;
  onUpdate.Clear();
  onFixedUpdate.Clear();
  onLateUpdate.Clear();
  updates.Clear();
  lateUpdates.Clear();
  fixedUpdates.Clear();
}

void UpdateManager::Update() { RunPass(onUpdate, updates); }
void UpdateManager::LateUpdate() { RunPass(onLateUpdate, lateUpdates); }
void UpdateManager::FixedUpdate() { RunPass(onFixedUpdate, fixedUpdates); }

// The three passes differ just in the pair they hand over, so the order and the error policy are
// set here for all of them.
void UpdateManager::RunPass(const CallbackList& callbacks, LuaFunctionMap& functions) {
  if (!callbacks.empty()) callbacks.Invoke();
  if (functions.empty()) return;
  functions.Run(LuaFunctionMap::OnError::Stop);
}
