// The layout pass over a subtree, and content size fitting.
#include "platform/ui/layout_rebuilder.h"

#include "platform/scene_object.h"
#include "platform/ui/content_size_fitter.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/layout_utility.h"
#include "platform/ui/rect_transform.h"

namespace tilehaven {

// Fits and arranges a UI subtree from the top down. Rebuild lets a node's fitter write the node's
// own size, then runs its layout group, and only then descends, so children start from a settled
// parent. SetLayout takes the sizes LayoutUtility reports and stores them through the rect
// transform.
void ContentSizeFitter::SetLayout() {
  RectTransform* rect = sceneObject().GetComponent<RectTransform>();
  if (rect == nullptr) return;
  for (int axis = 0; axis < 2; ++axis) {
    FitMode fit = axis == 0 ? horizontalFit : verticalFit;
    if (fit == FitMode::Unconstrained) continue;
    // Asked for once per axis, the vertical one after the width is written, so a height that
    // depends on width sees the new width.
    LayoutSizes sizes = LayoutUtility::SizesOf(sceneObject(), axis);
    rect->SetSizeWithCurrentAnchors(axis == 0 ? RectAxis::Horizontal : RectAxis::Vertical,
                                    fit == FitMode::MinSize ? sizes.min : sizes.preferred);
  }
}

void LayoutRebuilder::Rebuild(Transform& root) {
  SceneObject& object = root.sceneObject();
  // An inactive object ends the descent here, so nothing below it is laid out either.
  if (!object.activeInHierarchy()) return;
  if (auto* fitter = object.GetComponent<ContentSizeFitter>(); fitter != nullptr && fitter->isActiveAndEnabled()) {
    fitter->SetLayout();
  }
  if (auto* group = object.GetComponent<LayoutGroup>(); group != nullptr && group->isActiveAndEnabled()) group->SetLayout();
  for (Transform* child : root.children()) Rebuild(*child);
}

}  // namespace tilehaven
