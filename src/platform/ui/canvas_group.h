// Canvas groups: transparency, interactivity and hit blocking for a whole subtree.
#pragma once

#include <string>

#include "platform/component.h"

namespace tilehaven {

class SceneObject;

class CanvasGroup : public Component {
 public:
  std::string typeName() const override { return "CanvasGroup"; }

  float alpha = 1;
  bool interactable = true;
  // False: nothing in the subtree is hit by the pointer, so elements behind it receive it.
  bool blocksRaycasts = true;
  // True: groups above this one have no effect on the subtree.
  bool ignoreParentGroups = false;

  // What the enabled groups on an object and above it add up to.
  struct Effect {
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
  };
  static Effect EffectOn(const SceneObject& object);
};

}  // namespace tilehaven
