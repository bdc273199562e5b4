// Small builders for UI tests: canvases, placed elements and images on a fresh engine.
#pragma once

#include <string>

#include "platform/scene_object.h"
#include "platform/services/screen.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/hit_tester.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "support/engine_fixture.h"

namespace tilehaven::test {

class UiTest : public EngineTest {
 protected:
  // A root canvas with a hit tester; the screen is 1280x720 unless a test changes it.
  SceneObject& MakeCanvas(const std::string& name, int sortingOrder = 0) {
    SceneObject& object = SceneObject::Create(name);
    object.AddComponent<RectTransform>();
    object.AddComponent<Canvas>().sortingOrder = sortingOrder;
    object.AddComponent<HitTester>();
    return object;
  }

  // An element with a rect transform at a fixed size, anchored at its parent's centre.
  SceneObject& MakeElement(SceneObject& parent, const std::string& name, Vector2 position = {}, Vector2 size = {100, 100}) {
    SceneObject& object = SceneObject::Create(name, &parent.transform());
    auto& rect = object.AddComponent<RectTransform>();
    rect.anchoredPosition = position;
    rect.sizeDelta = size;
    return object;
  }

  // An element that draws (and is hit).
  SceneObject& MakeImage(SceneObject& parent, const std::string& name, Vector2 position = {}, Vector2 size = {100, 100}) {
    SceneObject& object = MakeElement(parent, name, position, size);
    object.AddComponent<Image>();
    return object;
  }

  static Rect ScreenRect(const SceneObject& object) { return object.GetComponent<RectTransform>()->screenRect(); }
};

}  // namespace tilehaven::test
