// Images: a sprite (by name) drawn over the element's rectangle, tinted by the colour.
#pragma once

#include <string>

#include "platform/ui/graphic.h"

namespace tilehaven {

enum class ImageType : int { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };

class Image : public Graphic {
 public:
  std::string typeName() const override { return "Image"; }

  std::string sprite;  // a sprite name; empty draws a plain rectangle of the colour
  ImageType type = ImageType::Simple;
  float fillAmount = 1;  // 0 to 1, for filled images
  bool preserveAspect = false;
};

}  // namespace tilehaven
