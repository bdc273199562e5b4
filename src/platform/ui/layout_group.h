// Layout groups: place their children's rect transforms in a row, a column or a grid.
//
// The children laid out are the active ones with a rect transform that do not ignore layout, in
// hierarchy order. A group anchors each child at its own top-left corner and sets its anchored
// position (and its size, where the group controls sizes). Layout is applied by the canvases'
// layout pass (Canvas::ForceUpdateCanvases), parents before children; the event system and the
// presenters run it before they look at positions.
#pragma once

#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/ui/geometry.h"
#include "platform/ui/layout_utility.h"

namespace tilehaven {

class RectTransform;

struct Padding {
  int left = 0, right = 0, top = 0, bottom = 0;
  int horizontal() const { return left + right; }
  int vertical() const { return top + bottom; }
};

class LayoutGroup : public Component {
 public:
  Padding padding;
  TextAnchor childAlignment = TextAnchor::UpperLeft;

  // Places the children.
  virtual void SetLayout() = 0;
  // The sizes this group needs along an axis, for its own parent's layout.
  virtual LayoutSizes CalculateSizes(int axis) const = 0;

  std::vector<RectTransform*> rectChildren() const;

 protected:
  Vector2 Size() const;
  // Offset from the start edge (left or top) for content of this size without padding.
  float StartOffset(int axis, float requiredWithoutPadding) const;
  float AlignmentOnAxis(int axis) const;
  // Places a child `position` from the start edge (left or top), optionally with a size.
  static void SetChildAlongAxis(RectTransform& child, int axis, float position, float size);
  static void SetChildAlongAxis(RectTransform& child, int axis, float position);
};

// Horizontal and vertical groups: children one after another with spacing.
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
 public:
  float spacing = 0;
  bool childForceExpandWidth = true;
  bool childForceExpandHeight = true;
  bool childControlWidth = true;
  bool childControlHeight = true;
  bool reverseArrangement = false;

  void SetLayout() override;
  LayoutSizes CalculateSizes(int axis) const override;

 protected:
  explicit HorizontalOrVerticalLayoutGroup(bool isVertical) : isVertical_(isVertical) {}

 private:
  LayoutSizes ChildSizes(RectTransform& child, int axis) const;
  void SetChildrenAlongAxis(int axis);
  std::vector<RectTransform*> Arranged() const;
  bool isVertical_;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(false) {}
  std::string typeName() const override { return "HorizontalLayoutGroup"; }
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
  std::string typeName() const override { return "VerticalLayoutGroup"; }
};

// Grids: children as cells of a fixed size, filled row by row or column by column.
class GridLayoutGroup : public LayoutGroup {
 public:
  enum class Corner : int { UpperLeft = 0, UpperRight = 1, LowerLeft = 2, LowerRight = 3 };
  enum class Axis : int { Horizontal = 0, Vertical = 1 };
  enum class Constraint : int { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };

  std::string typeName() const override { return "GridLayoutGroup"; }

  Vector2 cellSize{100, 100};
  Vector2 spacing{};
  Corner startCorner = Corner::UpperLeft;
  Axis startAxis = Axis::Horizontal;
  Constraint constraint = Constraint::Flexible;
  int constraintCount = 2;

  void SetLayout() override;
  LayoutSizes CalculateSizes(int axis) const override;
};

}  // namespace tilehaven
