// MeshRenderer: the settings a script gives a renderer. The engine host draws no pixels, so
// nothing reads them; they are kept so that view code that sets them runs unchanged.
#pragma once

#include <string>

#include "platform/component.h"

namespace tilehaven {

class MeshRenderer : public Component {
 public:
  std::string typeName() const override { return "MeshRenderer"; }

  int sortingOrder = 0;
  std::string sortingLayerName = "Default";
  bool receiveShadows = true;
};

}  // namespace tilehaven
