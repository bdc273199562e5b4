// EasingTool: the standard easing curves, for Lua (platform/util/easing.h).
#pragma once

#include "platform/util/easing.h"

class EasingTool {
 public:
  static float Get(tilehaven::Ease ease, float v) { return tilehaven::Evaluate(ease, v); }
};
