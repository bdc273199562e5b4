// UpdateManager: the app's single frame-callback component.
//
// In each of the host's three passes (update, late update, fixed step) it first runs the host
// callbacks of that pass (LuaBehaviour components add theirs here), then every Lua function
// registered for that pass, in registration order, each with its table as the only argument.
// All state is static and shared by the process; only one component should exist, since each
// instance runs the shared lists once per pass.
//
// Failures: an exception from a host callback or a Lua error from a registered function ends
// the pass (the rest of the pass is skipped in this frame) and reaches the frame loop, which
// reports it; the next pass starts from the beginning again. Registering or removing during a
// pass is safe: a function removed during a pass does not run again in it, and a function
// registered during a pass first runs in the next pass of that kind.
#pragma once

#include <string>

#include "lua_host/binding/function_map.h"
#include "lua_host/binding/lua_ref.h"
#include "lua_host/callback_list.h"
#include "platform/component.h"

class UpdateManager : public tilehaven::Component {
 public:
  std::string typeName() const override { return "UpdateManager"; }

  // Host callbacks, run first in their pass.
  static tilehaven::CallbackList onUpdate;
  static tilehaven::CallbackList onFixedUpdate;
  static tilehaven::CallbackList onLateUpdate;

  // Lua functions of each pass, each with the table given at its first registration.
  static tilehaven::lua::LuaFunctionMap updates;
  static tilehaven::lua::LuaFunctionMap lateUpdates;
  static tilehaven::lua::LuaFunctionMap fixedUpdates;

  // Adds `func` with `table` (may be none) unless it is registered already (then nothing
  // changes); `func` must be a function.
  static void RegisterUpdate(tilehaven::lua::LuaFunctionRef func, tilehaven::lua::LuaTableRef table);
  static void RegisterFixedUpdate(tilehaven::lua::LuaFunctionRef func, tilehaven::lua::LuaTableRef table);
  static void RegisterLateUpdate(tilehaven::lua::LuaFunctionRef func, tilehaven::lua::LuaTableRef table);
  // Removes `func` if it is registered; otherwise nothing happens.
  static void RemoveUpdate(const tilehaven::lua::LuaFunctionRef& func);
  static void RemoveFixedUpdate(const tilehaven::lua::LuaFunctionRef& func);
  static void RemoveLateUpdate(const tilehaven::lua::LuaFunctionRef& func);

  // Empties every list and map (the process reset).
  static void Reset();

 protected:
  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;

 private:
  static void RunPass(const tilehaven::CallbackList& callbacks, tilehaven::lua::LuaFunctionMap& functions);
};
