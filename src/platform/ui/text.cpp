// Text labels: generation settings and layout in the current rectangle.
#include "platform/ui/text.h"

#include "platform/ui/rect_transform.h"

namespace tilehaven {
namespace {

// A label without a rect transform measures 0 by 0, so with wrapping on, the first character that
// has any advance already fails to fit.
Vector2 CurrentSize(const Text& label) {
  RectTransform* rect = label.rectTransform();
  return rect != nullptr ? rect->rect().size() : Vector2{};
}

}  // namespace

TextGenerationSettings Text::GetGenerationSettings(Vector2 extents) const {
  TextGenerationSettings settings;
  settings.fontSize = fontSize;
  settings.fontStyle = fontStyle;
  settings.lineSpacing = lineSpacing;
  settings.textAnchor = alignment;
  settings.horizontalOverflow = horizontalOverflow;
  settings.verticalOverflow = verticalOverflow;
  settings.generationExtents = extents;
  return settings;
}

TextGenerator Text::Layout() const {
  TextGenerator generator;
  generator.Populate(text, GetGenerationSettings(CurrentSize(*this)));
  return generator;
}

// Empty extents are enough here: PreferredWidth turns wrapping off, so the rectangle has no
// influence on line widths.
float Text::preferredWidth() const { return TextGenerator::PreferredWidth(text, GetGenerationSettings({})); }

// The current width decides where lines wrap and so how many there are; the result changes when
// the rectangle is resized.
float Text::preferredHeight() const { return TextGenerator::PreferredHeight(text, GetGenerationSettings(CurrentSize(*this))); }

}  // namespace tilehaven
