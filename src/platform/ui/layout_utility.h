// Layout sizes of an element along one axis (0 horizontal, 1 vertical), from its components.
//
// A layout group gives the sizes its children need; otherwise a text gives its preferred size;
// a layout element overrides whatever it sets. Unset sizes are 0.
#pragma once

namespace tilehaven {

class SceneObject;

struct LayoutSizes {
  float min = 0;
  float preferred = 0;
  float flexible = 0;
};

class LayoutUtility {
 public:
  static LayoutSizes SizesOf(const SceneObject& object, int axis);
  static float GetMinSize(const SceneObject& object, int axis) { return SizesOf(object, axis).min; }
  static float GetPreferredSize(const SceneObject& object, int axis) { return SizesOf(object, axis).preferred; }
  static float GetFlexibleSize(const SceneObject& object, int axis) { return SizesOf(object, axis).flexible; }
};

}  // namespace tilehaven
