// Rectangles and colours of the UI model.
#pragma once

#include <algorithm>

#include "platform/vector3.h"

namespace tilehaven {

// An axis-aligned rectangle: (x, y) is its minimum corner (bottom left in screen space).
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;

  static Rect FromMinMax(Vector2 min, Vector2 max) { return {min.x, min.y, max.x - min.x, max.y - min.y}; }
  Vector2 min() const { return {x, y}; }
  Vector2 max() const { return {x + width, y + height}; }
  Vector2 center() const { return {x + width / 2, y + height / 2}; }
  Vector2 size() const { return {width, height}; }
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  // Edges count as inside, so a point on the border of two siblings hits both.
  bool Contains(Vector2 point) const { return point.x >= x && point.x <= x + width && point.y >= y && point.y <= y + height; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

// Where content sits inside a rectangle: text alignment and layout groups' child alignment.
enum class TextAnchor {
  UpperLeft = 0,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};

// 0 left, 0.5 centre, 1 right.
inline float HorizontalFraction(TextAnchor anchor) { return static_cast<float>(static_cast<int>(anchor) % 3) / 2.0f; }
// 0 top, 0.5 middle, 1 bottom (measured downwards from the top edge).
inline float VerticalFractionFromTop(TextAnchor anchor) { return static_cast<float>(static_cast<int>(anchor) / 3) / 2.0f; }

}  // namespace tilehaven
