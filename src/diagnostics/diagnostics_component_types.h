// The utilities' component types for templates and scenes: AnimatorEventListener, UIPolygon.
#pragma once

namespace tilehaven {
class ComponentFactory;
}

void RegisterDiagnosticsComponentTypes(tilehaven::ComponentFactory& factory);
