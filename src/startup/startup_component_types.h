// Registers the start-up's component types (Game, DeviceInfoUtil and the two panels) and the
// panels' button methods with a component factory, for the entry scene and the panel templates.
#pragma once

namespace tilehaven {
class ComponentFactory;
}  // namespace tilehaven

void RegisterStartupComponentTypes(tilehaven::ComponentFactory& factory);
