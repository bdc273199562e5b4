// Content size fitters: size an element to its own minimum or preferred layout size.
#pragma once

#include <string>

#include "platform/component.h"

namespace tilehaven {

enum class FitMode : int { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };

class ContentSizeFitter : public Component {
 public:
  std::string typeName() const override { return "ContentSizeFitter"; }

  FitMode horizontalFit = FitMode::Unconstrained;
  FitMode verticalFit = FitMode::Unconstrained;

  // Sets the element's size along each constrained axis; run by the layout pass.
  void SetLayout();
};

}  // namespace tilehaven
