// RegisterShellBindings: the Engine table, then the shell's own classes.
#include "lua_host/bindings/shell_bindings.h"

#include "lua_host/bindings/engine_table.h"
#include "lua_host/bindings/http_manager_binding.h"
#include "lua_host/bindings/resource_manager_binding.h"
#include "lua_host/bindings/startup_binding.h"
#include "lua_host/bindings/ui_bridges_binding.h"
#include "lua_host/bindings/update_manager_binding.h"

namespace tilehaven::lua {

// The calls run in the written order on the same state, with the Engine table first. A
// registration that relies on what another one set up has to stay below it.
void RegisterShellBindings(lua_State* L) {
  RegisterEngineTable(L);
  RegisterUpdateManager(L);
  RegisterResourceManager(L);
  RegisterHttpManager(L);
  RegisterUiBridges(L);
  RegisterStartup(L);
}

}  // namespace tilehaven::lua
