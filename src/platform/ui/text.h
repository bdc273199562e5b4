// Text labels: a string drawn in the element's rectangle with the generator's fixed metrics.
#pragma once

#include <string>

#include "platform/ui/graphic.h"
#include "platform/ui/text_generator.h"

namespace tilehaven {

class Text : public Graphic {
 public:
  Text() { color = Color{0.196f, 0.196f, 0.196f, 1}; }
  std::string typeName() const override { return "Text"; }

  std::string text;  // UTF-8
  std::string font = "Default";
  int fontSize = 14;
  FontStyle fontStyle = FontStyle::Normal;
  float lineSpacing = 1;
  TextAnchor alignment = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;

  // The generator's settings for a rectangle of this size.
  TextGenerationSettings GetGenerationSettings(Vector2 extents) const;
  // The text laid out in the element's current rectangle.
  TextGenerator Layout() const;
  float preferredWidth() const;
  // Wrapped at the current width.
  float preferredHeight() const;
};

}  // namespace tilehaven
