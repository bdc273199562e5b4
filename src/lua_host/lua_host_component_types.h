// Registers the Lua host's component types with a component factory, so that templates can
// place them: LuaBehaviour (with OnUIEventChange for template-bound calls) and UIEventPermeate.
#pragma once

namespace tilehaven {
class ComponentFactory;
}  // namespace tilehaven

namespace OrvoGameLuaFramework {

void RegisterLuaHostComponentTypes(tilehaven::ComponentFactory& factory);

}  // namespace OrvoGameLuaFramework
