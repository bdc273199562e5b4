// Registers the physics components (bodies and colliders, 2D and 3D) with a component factory.
#pragma once

namespace tilehaven {

class ComponentFactory;

void RegisterPhysicsComponentTypes(ComponentFactory& factory);

}  // namespace tilehaven
