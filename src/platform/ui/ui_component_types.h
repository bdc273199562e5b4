// Registers the platform's serialisable component types (Transform, the UI model and physics) and their
// template-callable methods with a component factory.
#pragma once

namespace tilehaven {

class ComponentFactory;

void RegisterPlatformComponentTypes(ComponentFactory& factory);

}  // namespace tilehaven
