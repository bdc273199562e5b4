// The combined effect of canvas groups along an object's ancestors.
#include "platform/ui/canvas_group.h"

#include "platform/scene_object.h"

namespace tilehaven {

// Climbs from the object to the top of its hierarchy, multiplying alphas and and-ing the flags, so
// two groups of alpha 0.5 give 0.25.
CanvasGroup::Effect CanvasGroup::EffectOn(const SceneObject& object) {
  Effect effect;
  for (const Transform* at = &object.transform(); at != nullptr; at = at->parent()) {
    bool stop = false;
    for (CanvasGroup* group : at->sceneObject().GetComponents<CanvasGroup>()) {
      if (!group->enabled()) continue;
      effect.alpha *= group->alpha;
      effect.interactable = effect.interactable && group->interactable;
      effect.blocksRaycasts = effect.blocksRaycasts && group->blocksRaycasts;
      stop = stop || group->ignoreParentGroups;
    }
    // Tested after the inner loop, so the other enabled groups on the same object still count.
    if (stop) break;
  }
  return effect;
}

}  // namespace tilehaven
