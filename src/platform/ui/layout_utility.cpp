// Layout sizes from an element's components.
#include "platform/ui/layout_utility.h"

#include <algorithm>

#include "platform/scene_object.h"
#include "platform/ui/layout_element.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/text.h"

namespace tilehaven {

// Builds the sizes in layers: zeros first, then an enabled group or else an enabled text, then the
// values a layout element sets, and last a floor under the preferred size.
LayoutSizes LayoutUtility::SizesOf(const SceneObject& object, int axis) {
  LayoutSizes sizes;
  const LayoutGroup* group = object.GetComponent<LayoutGroup>();
  const Text* text = object.GetComponent<Text>();
  if (group != nullptr && group->enabled()) {
    sizes = group->CalculateSizes(axis);
  } else if (text != nullptr && text->enabled()) {
    sizes.preferred = axis == 0 ? text->preferredWidth() : text->preferredHeight();
  }
  if (const LayoutElement* element = object.GetComponent<LayoutElement>(); element != nullptr && element->enabled()) {
    float min = axis == 0 ? element->minWidth : element->minHeight;
    float preferred = axis == 0 ? element->preferredWidth : element->preferredHeight;
    float flexible = axis == 0 ? element->flexibleWidth : element->flexibleHeight;
    // A negative field means "not set" and keeps the value found so far, while 0 is a real
    // override.
    if (min >= 0) sizes.min = min;
    if (preferred >= 0) sizes.preferred = preferred;
    if (flexible >= 0) sizes.flexible = flexible;
  }
  // With a text 80 wide and an element minimum of 120, preferred rises from 80 to 120.
  sizes.preferred = std::max(sizes.preferred, sizes.min);
  return sizes;
}

}  // namespace tilehaven
