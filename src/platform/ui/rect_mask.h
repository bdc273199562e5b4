// Rect masks: children are drawn and hit only inside the masking element's rectangle.
#pragma once

#include <string>

#include "platform/component.h"

namespace tilehaven {

class RectMask : public Component {
 public:
  std::string typeName() const override { return "RectMask"; }
};

}  // namespace tilehaven
