// Layout elements: a child's own minimum, preferred and flexible sizes for layout groups.
//
// A value below 0 is unset and leaves the size to the element's other components (a text's
// preferred size, a nested layout group's sizes).
#pragma once

#include <string>

#include "platform/component.h"

namespace tilehaven {

class LayoutElement : public Component {
 public:
  std::string typeName() const override { return "LayoutElement"; }

  bool ignoreLayout = false;
  float minWidth = -1, minHeight = -1;
  float preferredWidth = -1, preferredHeight = -1;
  float flexibleWidth = -1, flexibleHeight = -1;
};

}  // namespace tilehaven
