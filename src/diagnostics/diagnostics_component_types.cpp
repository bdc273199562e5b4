// The utilities' component types.
#include "diagnostics/diagnostics_component_types.h"

#include "diagnostics/AnimatorEventListener.h"

void RegisterDiagnosticsComponentTypes(tilehaven::ComponentFactory& factory) { AnimatorEventListener::Register(factory); }
