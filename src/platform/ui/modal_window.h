// A modal window: while it is shown, it takes all pointer input.
//
// A window that asks something must be answered first: hits outside it go nowhere, so nothing
// beneath or beside it can be pressed, by a pointer, a person's key or a scripted press. It is
// put on the window's root object; with several shown, the front-most one counts.
#pragma once

#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/ui/draw_order.h"
#include "platform/ui/event_data.h"

namespace tilehaven {

class ModalWindow : public Component {
 public:
  std::string typeName() const override { return "ModalWindow"; }
};

// The front-most shown modal window of a drawing order, or none.
const SceneObject* FrontModalWindow(const std::vector<DrawnElement>& drawOrder);

// Drops the hits outside the front-most modal window, if one is shown.
void KeepHitsInsideTheModalWindow(const std::vector<DrawnElement>& drawOrder, std::vector<RaycastResult>& hits);

}  // namespace tilehaven
