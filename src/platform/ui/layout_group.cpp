// Placement of children by horizontal, vertical and grid layout groups.
#include "platform/ui/layout_group.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/scene_object.h"
#include "platform/ui/layout_element.h"
#include "platform/ui/rect_transform.h"

namespace tilehaven {
namespace {

float Along(Vector2 v, int axis) { return axis == 0 ? v.x : v.y; }

}  // namespace

// ---- LayoutGroup ------------------------------------------------------------------------

std::vector<RectTransform*> LayoutGroup::rectChildren() const {
  std::vector<RectTransform*> result;
  for (Transform* child : transform().children()) {
    SceneObject& object = child->sceneObject();
    if (!object.activeInHierarchy()) continue;
    RectTransform* rect = object.GetComponent<RectTransform>();
    if (rect == nullptr) continue;
    const LayoutElement* element = object.GetComponent<LayoutElement>();
    if (element != nullptr && element->isActiveAndEnabled() && element->ignoreLayout) continue;
    result.push_back(rect);
  }
  return result;
}

Vector2 LayoutGroup::Size() const {
  const RectTransform* rect = sceneObject().GetComponent<RectTransform>();
  return rect != nullptr ? rect->rect().size() : Vector2{};
}

float LayoutGroup::AlignmentOnAxis(int axis) const {
  return axis == 0 ? HorizontalFraction(childAlignment) : VerticalFractionFromTop(childAlignment);
}

// Spare room is split by the alignment. With a width of 200, padding of 10 on both sides and
// content of 100, the surplus is 80, so centred content starts at 10 + 40 = 50. Content that is
// too large gives a negative surplus: centred, it overflows the padded area equally on both sides;
// at fraction 0 it stays at the padding.
float LayoutGroup::StartOffset(int axis, float requiredWithoutPadding) const {
  float required = requiredWithoutPadding + static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  float surplus = Along(Size(), axis) - required;
  return static_cast<float>(axis == 0 ? padding.left : padding.top) + surplus * AlignmentOnAxis(axis);
}

// Both anchors go to the same edge, which makes sizeDelta the child's full size. The anchored
// position refers to the pivot, and y grows upwards from the top anchor, hence the minus sign:
// position 10, size 40 and a pivot of 0.5 give x = 30 and y = -30.
void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float position, float size) {
  if (axis == 0) {
    child.anchorMin.x = child.anchorMax.x = 0;
    child.sizeDelta.x = size;
    child.anchoredPosition.x = position + size * child.pivot.x;
  } else {
    child.anchorMin.y = child.anchorMax.y = 1;
    child.sizeDelta.y = size;
    child.anchoredPosition.y = -(position + size * (1 - child.pivot.y));
  }
}

void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float position) {
  // The size is read before the anchors change and then written back, because a child with
  // stretched anchors would otherwise change size when they are brought together.
  SetChildAlongAxis(child, axis, position, Along(child.rect().size(), axis));
}

// ---- Horizontal and vertical ------------------------------------------------------------

std::vector<RectTransform*> HorizontalOrVerticalLayoutGroup::Arranged() const {
  std::vector<RectTransform*> children = rectChildren();
  if (reverseArrangement) std::reverse(children.begin(), children.end());
  return children;
}

LayoutSizes HorizontalOrVerticalLayoutGroup::ChildSizes(RectTransform& child, int axis) const {
  bool control = axis == 0 ? childControlWidth : childControlHeight;
  bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
  LayoutSizes sizes;
  if (control) {
    sizes = LayoutUtility::SizesOf(child.sceneObject(), axis);
  } else {
    // A child the group does not size counts with its present size as both minimum and preferred,
    // so a shortage of space does not shrink its slot.
    sizes.min = sizes.preferred = Along(child.rect().size(), axis);
  }
  if (expand) sizes.flexible = std::max(sizes.flexible, 1.0f);
  return sizes;
}

LayoutSizes HorizontalOrVerticalLayoutGroup::CalculateSizes(int axis) const {
  float paddingSum = static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  // True when the axis crosses the direction of the children: the height of a row or the width of
  // a column. There the largest child decides; along the direction the sizes add up.
  bool across = isVertical_ != (axis == 1);
  LayoutSizes total{paddingSum, paddingSum, 0};
  std::vector<RectTransform*> children = Arranged();
  for (RectTransform* child : children) {
    LayoutSizes sizes = ChildSizes(*child, axis);
    if (across) {
      total.min = std::max(sizes.min + paddingSum, total.min);
      total.preferred = std::max(sizes.preferred + paddingSum, total.preferred);
      total.flexible = std::max(sizes.flexible, total.flexible);
    } else {
      total.min += sizes.min + spacing;
      total.preferred += sizes.preferred + spacing;
      total.flexible += sizes.flexible;
    }
  }
  // The loop added a gap after each child, the last included. Children of 50 and 30 with spacing 5
  // reach 90, and taking one gap off leaves 85.
  if (!across && !children.empty()) {
    total.min -= spacing;
    total.preferred -= spacing;
  }
  // SetChildrenAlongAxis relies on preferred not being below min when it interpolates between
  // them.
  total.preferred = std::max(total.min, total.preferred);
  return total;
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis) {
  float size = Along(Size(), axis);
  bool control = axis == 0 ? childControlWidth : childControlHeight;
  float alignment = AlignmentOnAxis(axis);
  bool across = isVertical_ != (axis == 1);
  std::vector<RectTransform*> children = Arranged();
  if (across) {
    float inner = size - static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
    for (RectTransform* child : children) {
      LayoutSizes sizes = ChildSizes(*child, axis);
      // The child takes the inner space up to its preferred size, or all of it if flexible, but
      // not less than its minimum. With a size of 100, padding of 20 and child sizes of 20 and 50,
      // it gets 50, or 80 when flexible. The std::max keeps the bounds of the clamp in order.
      float required = std::clamp(inner, sizes.min, std::max(sizes.min, sizes.flexible > 0 ? size : sizes.preferred));
      float start = StartOffset(axis, required);
      if (control) {
        SetChildAlongAxis(*child, axis, start, required);
      } else {
        float offsetInCell = (required - Along(child->rect().size(), axis)) * alignment;
        SetChildAlongAxis(*child, axis, start + offsetInCell);
      }
    }
    return;
  }
  LayoutSizes total = CalculateSizes(axis);
  float position = static_cast<float>(axis == 0 ? padding.left : padding.top);
  float flexibleMultiplier = 0;
  float surplus = size - total.preferred;
  if (surplus > 0) {
    if (total.flexible == 0) {
      // With no flexible child the children move as one block. The padding is taken off the total
      // because StartOffset adds it again.
      position = StartOffset(axis, total.preferred - static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical()));
    } else {
      // Two children preferring 50, with spacing 10 in a width of 200, leave 90. Flexible values
      // of 1 and 3 make the multiplier 22.5, so the children become 72.5 and 117.5.
      flexibleMultiplier = surplus / total.flexible;
    }
  }
  float lerp = 0;
  // Between the two totals the children shrink from preferred towards minimum by one shared
  // fraction: totals of 50 and 110 in a size of 80 give 0.5. The test avoids dividing by zero when
  // the totals are equal.
  if (total.min != total.preferred) lerp = std::clamp((size - total.min) / (total.preferred - total.min), 0.0f, 1.0f);
  for (RectTransform* child : children) {
    LayoutSizes sizes = ChildSizes(*child, axis);
    float childSize = sizes.min + (sizes.preferred - sizes.min) * lerp + sizes.flexible * flexibleMultiplier;
    if (control) {
      SetChildAlongAxis(*child, axis, position, childSize);
    } else {
      float offsetInCell = (childSize - Along(child->rect().size(), axis)) * alignment;
      SetChildAlongAxis(*child, axis, position + offsetInCell);
    }
    position += childSize + spacing;
  }
}

void HorizontalOrVerticalLayoutGroup::SetLayout() {
  // Widths come first because a height can depend on them: a nested flexible grid counts its rows
  // from its current width.
  SetChildrenAlongAxis(0);
  SetChildrenAlongAxis(1);
}

// ---- Grid -------------------------------------------------------------------------------

LayoutSizes GridLayoutGroup::CalculateSizes(int axis) const {
  int count = static_cast<int>(rectChildren().size());
  auto ceilDiv = [](int a, int b) { return b <= 0 ? 0 : (a + b - 1) / b; };
  int minCells = 1, preferredCells = 1;
  if (axis == 0) {
    if (constraint == Constraint::FixedColumnCount) {
      minCells = preferredCells = constraintCount;
    } else if (constraint == Constraint::FixedRowCount) {
      minCells = preferredCells = ceilDiv(count, constraintCount);
    } else {
      // Prefers a roughly square grid: 7 children give 3 columns.
      preferredCells = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
    }
  } else {
    if (constraint == Constraint::FixedColumnCount) {
      minCells = ceilDiv(count, constraintCount);
    } else if (constraint == Constraint::FixedRowCount) {
      minCells = constraintCount;
    } else {
      float width = Size().x;
      // Adding one gap makes up for the last column having none: with cells of 100 and gaps of 10,
      // a width of 320 gives 330 / 110 = 3 columns. The 0.001 keeps rounding error from losing a
      // column that fits exactly.
      int columns = std::max(1, static_cast<int>(std::floor((width - static_cast<float>(padding.horizontal()) + spacing.x + 0.001f) /
                                                            (cellSize.x + spacing.x))));
      minCells = ceilDiv(count, columns);
    }
    preferredCells = minCells;
  }
  float cell = Along(cellSize, axis), gap = Along(spacing, axis);
  float paddingSum = static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  LayoutSizes sizes;
  sizes.min = paddingSum + (cell + gap) * static_cast<float>(minCells) - gap;
  sizes.preferred = paddingSum + (cell + gap) * static_cast<float>(preferredCells) - gap;
  sizes.preferred = std::max(sizes.min, sizes.preferred);
  return sizes;
}

void GridLayoutGroup::SetLayout() {
  std::vector<RectTransform*> children = rectChildren();
  int count = static_cast<int>(children.size());
  // Also keeps the clamps below valid, whose upper bound would be 0 without children.
  if (count == 0) return;
  Vector2 size = Size();
  auto cellsFitting = [&](float space, float cell, float gap, int paddingSum) {
    if (cell + gap <= 0) return INT_MAX;
    return std::max(1, static_cast<int>(std::floor((space - static_cast<float>(paddingSum) + gap + 0.001f) / (cell + gap))));
  };
  int columns = 1, rows = 1;
  if (constraint == Constraint::FixedColumnCount) {
    columns = std::max(1, constraintCount);
    rows = (count + columns - 1) / columns;
  } else if (constraint == Constraint::FixedRowCount) {
    rows = std::max(1, constraintCount);
    columns = (count + rows - 1) / rows;
  } else {
    columns = cellsFitting(size.x, cellSize.x, spacing.x, padding.horizontal());
    rows = cellsFitting(size.y, cellSize.y, spacing.y, padding.vertical());
  }
  int perLine = startAxis == Axis::Horizontal ? columns : rows;
  int lines = (count + perLine - 1) / perLine;
  // Counts only the columns in use, so that the block of children is aligned rather than the room
  // available: 2 children in a row where 5 columns fit give 2.
  int actualColumns = startAxis == Axis::Horizontal ? std::clamp(columns, 1, count) : std::clamp(columns, 1, lines);
  int actualRows = startAxis == Axis::Horizontal ? std::clamp(rows, 1, lines) : std::clamp(rows, 1, count);
  Vector2 required{static_cast<float>(actualColumns) * cellSize.x + static_cast<float>(actualColumns - 1) * spacing.x,
                   static_cast<float>(actualRows) * cellSize.y + static_cast<float>(actualRows - 1) * spacing.y};
  Vector2 start{StartOffset(0, required.x), StartOffset(1, required.y)};
  bool fromRight = startCorner == Corner::UpperRight || startCorner == Corner::LowerRight;
  bool fromBottom = startCorner == Corner::LowerLeft || startCorner == Corner::LowerRight;
  for (int i = 0; i < count; ++i) {
    int column = startAxis == Axis::Horizontal ? i % perLine : i / perLine;
    int row = startAxis == Axis::Horizontal ? i / perLine : i % perLine;
    // Mirrored within the used columns, so child 0 takes the last one, and a short row leaves its
    // free cells on the left.
    if (fromRight) column = actualColumns - 1 - column;
    if (fromBottom) row = actualRows - 1 - row;
    RectTransform& child = *children[static_cast<std::size_t>(i)];
    SetChildAlongAxis(child, 0, start.x + (cellSize.x + spacing.x) * static_cast<float>(column), cellSize.x);
    SetChildAlongAxis(child, 1, start.y + (cellSize.y + spacing.y) * static_cast<float>(row), cellSize.y);
  }
}

}  // namespace tilehaven
