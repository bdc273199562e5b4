// RegisterShellBindings: the Engine table, then the shell's own classes.
#include "lua_host/bindings/shell_bindings.h"

#include "lua_host/bindings/engine_table.h"
#include "lua_host/bindings/update_manager_binding.h"

namespace tilehaven::lua {

void RegisterShellBindings(lua_State* L) {
  RegisterEngineTable(L);
  RegisterUpdateManager(L);
}

}  // namespace tilehaven::lua
