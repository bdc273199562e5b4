// RegisterShellBindings: the Engine table, then the shell's own classes.
#include "lua_host/registrations/shell_bindings.h"

#include "lua_host/registrations/behaviour_binding.h"
#include "lua_host/registrations/engine_table.h"
#include "lua_host/registrations/http_manager_binding.h"
#include "lua_host/registrations/pool_binding.h"
#include "lua_host/registrations/resource_manager_binding.h"
#include "lua_host/registrations/scroll_view_binding.h"
#include "lua_host/registrations/startup_binding.h"
#include "lua_host/registrations/system_types.h"
#include "lua_host/registrations/ui_bridges_binding.h"
#include "lua_host/registrations/update_manager_binding.h"
#include "lua_host/registrations/utilities_binding.h"
#include "lua_host/registrations/websocket_binding.h"

namespace tilehaven::lua {

// Runs the registration functions one after another on the same Lua state, so that a class bound
// late can refer to types bound earlier. The order of the calls is the only thing that keeps these
// dependencies.
void RegisterShellBindings(lua_State* L) {
  // Stays first: later registrations name Component as their base class and use the asset and
  // scene types.
  RegisterEngineTable(L);
  RegisterSystemTypes(L);
  RegisterUpdateManager(L);
  RegisterResourceManager(L);
  RegisterHttpManager(L);
  RegisterUiBridges(L);
  RegisterStartup(L);
  RegisterUtilities(L);
  RegisterScrollView(L);
  RegisterLuaBehaviour(L);
  RegisterObjectPoolManager(L);
  RegisterWebSocket(L);
}

}  // namespace tilehaven::lua
