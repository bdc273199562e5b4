// What a person would see of the UI at one moment: the visible elements, back to front.
//
// Presenters draw and log from snapshots. An element is visible when it is active, drawn by an
// active canvas, not faded out by canvas groups (alpha 0), and not entirely outside the rect
// masks above it. Controls (buttons, toggles, sliders, input fields, drop-downs) are one element
// each: the graphics inside them make their label and are not listed on their own. A control
// is pressable when it is interactable and the pointer at its centre would reach it (nothing
// else lies in front of it there).
#pragma once

#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/ui/geometry.h"

namespace tilehaven {

class SceneObject;

enum class ElementKind { Panel, Text, Button, Toggle, Slider, InputField, Dropdown };

struct SnapshotElement {
  Handle<SceneObject> object;
  std::string path;
  ElementKind kind = ElementKind::Panel;
  Rect rect;                       // on screen, clipped by rect masks
  std::string text;                // a text's string; a control's label, caption or typed text
  std::vector<std::string> lines;  // a text's visible lines as the text generator lays them out
  TextAnchor alignment = TextAnchor::UpperLeft;
  float fraction = 0;  // a slider's value as a fraction of its range
  bool isOn = false;   // toggles
  bool interactable = false;
  bool pressable = false;
  bool focused = false;      // input fields being typed into
  bool placeholder = false;  // an input field's text is its placeholder
};

struct VisibleObject {
  Handle<SceneObject> object;
  const SceneObject* parent = nullptr;
  std::string path;
};

struct UiSnapshot {
  std::vector<SnapshotElement> elements;  // back to front
  std::vector<VisibleObject> objects;     // every visible object, drawn or not, in drawing order
  Vector2 screen{};
};

// Brings layout up to date and looks at every active canvas. Finding out what can be pressed
// tests a hit per control; without `withPressability` every `pressable` is false.
UiSnapshot TakeUiSnapshot(bool withPressability = true);

}  // namespace tilehaven
