// The layout pass: applies size fitters and layout groups over a subtree, parents first.
#pragma once

namespace tilehaven {

class Transform;

class LayoutRebuilder {
 public:
  // Over the active objects of the subtree: each object's size fitter, then its layout group.
  static void Rebuild(Transform& root);
};

}  // namespace tilehaven
