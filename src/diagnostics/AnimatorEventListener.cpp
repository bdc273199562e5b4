// The animation-event relay's template form.
#include "diagnostics/AnimatorEventListener.h"

#include "platform/templates/component_factory.h"
#include "platform/templates/serialized_fields.h"

// Tells the component factory how to fill the relay from a template: the "animatorEvent" field is
// read into the listener's callbacks. OnAnimatorEvent is registered under its name as well,
// because clips refer to it by text.
void AnimatorEventListener::Register(tilehaven::ComponentFactory& factory) {
  factory.Register<AnimatorEventListener>("AnimatorEventListener",
                                          [](AnimatorEventListener& listener, const tilehaven::SerializedFields& fields) {
                                            fields.ReadCallbacks("animatorEvent", listener.animatorEvent);
                                          });
  factory.RegisterMethod("AnimatorEventListener", "OnAnimatorEvent", &AnimatorEventListener::OnAnimatorEvent);
}
