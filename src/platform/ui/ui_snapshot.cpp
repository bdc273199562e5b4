// Taking UI snapshots: visibility, control labels and pressability.
#include "platform/ui/ui_snapshot.h"

#include <algorithm>
#include <optional>

#include "platform/scene_object.h"
#include "platform/services/screen.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/draw_order.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/event_delivery.h"
#include "platform/ui/hit_tester.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/rect_mask.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"

namespace tilehaven {
namespace {

// Turns the current UI into a flat list of visible objects and elements, back to front.
// TakeUiSnapshot brings the canvases up to date, collects the draw order and walks it; each object
// must pass the fade and clip tests, is then recorded as visible, and becomes an element when it
// is a control, a shown text or a shown image outside other controls. That one draw order also
// feeds the hit tests for pressability, so both describe the same moment. The helpers keep no
// state. In clipping, rectangles that merely touch count as not overlapping.
std::optional<Rect> Intersect(const Rect& a, const Rect& b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

// The object's rectangle clipped by the masks above it; none when nothing of it is left.
std::optional<Rect> VisibleRect(const SceneObject& object, const RectTransform& rect) {
  // Clipping starts at the parent, so a mask on the object itself does not cut its own rectangle.
  // Each enabled mask narrows the result further: an object spanning x 0 to 100 under a mask
  // spanning 60 to 200 keeps 60 to 100. The walk stops early once nothing is left.
  std::optional<Rect> visible = rect.screenRect();
  for (const Transform* at = object.transform().parent(); at != nullptr && visible; at = at->parent()) {
    const RectMask* mask = at->sceneObject().GetComponent<RectMask>();
    const RectTransform* maskRect = at->sceneObject().GetComponent<RectTransform>();
    if (mask != nullptr && mask->isActiveAndEnabled() && maskRect != nullptr) visible = Intersect(*visible, maskRect->screenRect());
  }
  return visible;
}

// The first active and enabled control on the object wins. A disabled control component gives
// null, so its object is then treated like any plain graphic.
const Selectable* ControlOf(const SceneObject& object) {
  for (const auto& component : object.components()) {
    auto* control = dynamic_cast<const Selectable*>(component.get());
    if (control != nullptr && control->isActiveAndEnabled()) return control;
  }
  return nullptr;
}

// Looks at ancestors only, so a control does not count as being inside itself. A disabled control
// above does not count either, and its label is then listed as an element of its own.
bool InsideControl(const SceneObject& object) {
  for (const Transform* at = object.transform().parent(); at != nullptr; at = at->parent()) {
    if (ControlOf(at->sceneObject()) != nullptr) return true;
  }
  return false;
}

// Accepts null so that callers can pass the result of GetComponent straight in.
bool Shows(const Graphic* graphic) { return graphic != nullptr && graphic->isActiveAndEnabled() && graphic->color.a > 0; }

// The first shown text in the subtree, depth first.
const Text* FirstText(const SceneObject& object) {
  const Text* own = object.GetComponent<Text>();
  // A text that is present but empty is passed over, and the search goes on into the children.
  if (Shows(own) && !own->text.empty()) return own;
  for (const Transform* child : object.transform().children()) {
    // Skipping an inactive child skips its whole subtree, so hidden labels are not picked up.
    if (!child->sceneObject().activeSelf()) continue;
    if (const Text* found = FirstText(child->sceneObject())) return found;
  }
  return nullptr;
}

std::vector<std::string> VisibleLines(const Text& text) {
  // The line offsets are byte positions in the same string that was laid out, so they must be cut
  // from text.text and not from a converted copy.
  TextGenerator generator = text.Layout();
  std::vector<std::string> lines;
  for (int i = 0; i < generator.visibleLineCount(); ++i) {
    const TextLine& line = generator.lines()[static_cast<std::size_t>(i)];
    lines.push_back(text.text.substr(line.startByte, line.endByte - line.startByte));
  }
  return lines;
}

void DescribeControl(const SceneObject& object, const Selectable& control, SnapshotElement& element) {
  const Text* label = FirstText(object);
  // A control without a shown label is named after its object, which keeps it identifiable. Input
  // fields and drop-downs overwrite this text below.
  element.text = label != nullptr ? label->text : object.name();
  if (auto* toggle = dynamic_cast<const Toggle*>(&control)) {
    element.kind = ElementKind::Toggle;
    element.isOn = toggle->isOn();
  } else if (auto* slider = dynamic_cast<const Slider*>(&control)) {
    element.kind = ElementKind::Slider;
    element.fraction = slider->normalizedValue();
  } else if (auto* field = dynamic_cast<const InputField*>(&control)) {
    element.kind = ElementKind::InputField;
    element.focused = field->isFocused();
    const Text* shown = field->textComponent.get();
    const Text* hint = dynamic_cast<const Text*>(field->placeholder.get());
    // The field's own value decides whether the placeholder is showing. A typed value is read from
    // the text component when there is one, so the snapshot carries what that component holds; the
    // raw value is the fallback.
    element.placeholder = field->text().empty();
    element.text = element.placeholder ? (hint != nullptr ? hint->text : std::string()) : (shown != nullptr ? shown->text : field->text());
  } else if (auto* dropdown = dynamic_cast<const Dropdown*>(&control)) {
    element.kind = ElementKind::Dropdown;
    const Text* caption = dropdown->captionText.get();
    element.text = caption != nullptr ? caption->text : std::string();
  } else {
    // A control of a kind not tested above is also reported as a button.
    element.kind = ElementKind::Button;
  }
}

bool Pressable(const SceneObject& object, Rect rect, const std::vector<DrawnElement>& drawOrder) {
  // Tests the centre of the clipped rectangle, not of the full one, since the full centre may lie
  // behind a mask.
  std::vector<RaycastResult> hits = RaycastAllHitTesters(rect.center(), drawOrder);
  if (hits.empty()) return false;
  // Only the first hit counts. It may be a graphic inside the control, such as its label, so the
  // comparison is with the object that would handle the event for it. Handling either the click or
  // the press is enough.
  SceneObject* hit = hits.front().sceneObject.get();
  return EventDelivery::GetEventHandler(hit, EventKind::PointerClick) == &object ||
         EventDelivery::GetEventHandler(hit, EventKind::PointerDown) == &object;
}

}  // namespace

UiSnapshot TakeUiSnapshot(bool withPressability) {
  // Must come before any rectangle is read, or positions from before the latest layout would be
  // used.
  Canvas::ForceUpdateCanvases();
  UiSnapshot snapshot;
  snapshot.screen = {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
  std::vector<DrawnElement> drawOrder = CollectDrawOrder();
  for (const DrawnElement& drawn : drawOrder) {
    SceneObject& object = *drawn.object;
    if (object.destroyed() || CanvasGroup::EffectOn(object).alpha <= 0) continue;
    const RectTransform* rect = object.GetComponent<RectTransform>();
    std::optional<Rect> visible = rect != nullptr ? VisibleRect(object, *rect) : std::nullopt;
    // An object clipped away entirely is dropped, while one that has no rectangle at all is still
    // recorded below.
    if (rect != nullptr && !visible) continue;
    const Transform* parent = object.transform().parent();
    // The parent is a plain pointer, unlike the object's handle, so it must not be followed once
    // the parent may be gone.
    snapshot.objects.push_back({object.handle(), parent != nullptr ? &parent->sceneObject() : nullptr, object.transform().path()});
    if (!visible || InsideControl(object)) continue;

    SnapshotElement element;
    element.object = object.handle();
    element.path = object.transform().path();
    element.rect = *visible;
    // A control takes precedence over a text or image on the same object, so a button with its own
    // image gives one button element and no panel.
    if (const Selectable* control = ControlOf(object)) {
      DescribeControl(object, *control, element);
      element.interactable = control->IsInteractable();
      // The hit test comes last because it is the costly part; the cheaper conditions spare it.
      // Sliders are left out and keep pressable false.
      element.pressable =
          withPressability && element.interactable && element.kind != ElementKind::Slider && Pressable(object, *visible, drawOrder);
    } else if (const Text* text = object.GetComponent<Text>(); Shows(text)) {
      element.kind = ElementKind::Text;
      element.text = text->text;
      element.lines = VisibleLines(*text);
      element.alignment = text->alignment;
    } else if (Shows(object.GetComponent<Image>())) {
      element.kind = ElementKind::Panel;
    } else {
      // The object draws nothing listed here, but it stays in snapshot.objects.
      continue;
    }
    snapshot.elements.push_back(std::move(element));
  }
  return snapshot;
}

}  // namespace tilehaven
