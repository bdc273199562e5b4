// RegisterEngineTable: every area of the Engine table, in order.
#include "lua_host/registrations/engine_table.h"

namespace tilehaven::lua {

// Fills the Engine table by running the areas' registrations one after another on the same Lua
// state. The order carries meaning: a class that names a base from another area must come after
// it, so a new call belongs below the areas it builds on.
void RegisterEngineTable(lua_State* L) {
  RegisterEngineObjects(L);
  RegisterEngineTime(L);
  RegisterEngineApplication(L);
  RegisterEngineScenes(L);
  RegisterEngineDebug(L);
  RegisterEngineAssets(L);
  RegisterEngineUi(L);
  RegisterEngineCamera(L);
  RegisterEngineAndroid(L);
  RegisterEngineAudio(L);
  RegisterEnginePhysics(L);
  RegisterEnginePhysicsQueries(L);
  RegisterEngineAsync(L);
  RegisterEngineAnimation(L);
  RegisterEngineRendering(L);
  RegisterEngineUiEvents(L);
  RegisterEngineUiControls(L);
  RegisterEngineUiLayout(L);
  RegisterEngineServices(L);
  RegisterEngineTweening(L);
  RegisterEngineWebRequests(L);
}

}  // namespace tilehaven::lua
