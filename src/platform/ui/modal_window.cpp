// Finding the front-most modal window and keeping pointer hits inside it.
#include "platform/ui/modal_window.h"

#include <algorithm>

#include "platform/scene_object.h"

namespace tilehaven {

// Narrows pointer hits to the front-most modal window. The search runs backwards through the
// drawing order, because what is drawn later lies in front, and skips entries whose object is
// gone. Without a shown modal the hits stay untouched.
const SceneObject* FrontModalWindow(const std::vector<DrawnElement>& drawOrder) {
  for (auto it = drawOrder.rbegin(); it != drawOrder.rend(); ++it) {
    const SceneObject* object = it->object;
    if (object == nullptr || object->destroyed()) continue;
    const ModalWindow* modal = object->GetComponent<ModalWindow>();
    if (modal != nullptr && modal->isActiveAndEnabled()) return object;
  }
  return nullptr;
}

void KeepHitsInsideTheModalWindow(const std::vector<DrawnElement>& drawOrder, std::vector<RaycastResult>& hits) {
  const SceneObject* modal = FrontModalWindow(drawOrder);
  if (modal == nullptr) return;
  // Hits whose object no longer exists go too; the remaining ones keep their order.
  std::erase_if(hits, [modal](const RaycastResult& hit) {
    const SceneObject* object = hit.sceneObject.get();
    return object == nullptr || !object->transform().IsChildOf(modal->transform());
  });
}

}  // namespace tilehaven
