// AnimatorEventListener: relays an animation clip's events, by name, to what the templates
// configured on the component.
//
// Animation clips call OnAnimatorEvent by name through their animation events; the component's
// `animatorEvent` (a UI-style event with one text) is what listens, set in the template or from
// code.
#pragma once

#include <string>

#include "platform/component.h"
#include "platform/ui/ui_event.h"

namespace tilehaven {
class ComponentFactory;
}

using AnimatorEvent = tilehaven::UiEvent<std::string>;

class AnimatorEventListener : public tilehaven::Component {
 public:
  std::string typeName() const override { return "AnimatorEventListener"; }

  AnimatorEvent animatorEvent;

  void OnAnimatorEvent(const std::string& name) { animatorEvent.Invoke(name); }

  static void Register(tilehaven::ComponentFactory& factory);
};
