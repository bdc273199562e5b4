// The utilities' component types.
#include "diagnostics/diagnostics_component_types.h"

#include "diagnostics/AnimatorEventListener.h"
#include "diagnostics/UIPolygon.h"
#include "platform/templates/component_factory.h"
#include "platform/templates/serialized_fields.h"

// Makes the component types creatable from serialized data. AnimatorEventListener registers
// itself, while UIPolygon is registered here with a reader that takes over only its raycastTarget
// field.
void RegisterDiagnosticsComponentTypes(tilehaven::ComponentFactory& factory) {
  AnimatorEventListener::Register(factory);
  factory.Register<UIPolygon>("UIPolygon", [](UIPolygon& polygon, const tilehaven::SerializedFields& fields) {
    fields.Read("raycastTarget", polygon.raycastTarget);
  });
}
