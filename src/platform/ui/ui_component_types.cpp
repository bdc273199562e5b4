// Serialised fields of the platform's component types, as templates write them.
//
// Field names are the members' names; docs/ui-templates.md lists them with their shapes.
#include "platform/ui/ui_component_types.h"

#include "platform/camera.h"
#include "platform/chart/chart.h"
#include "platform/physics/physics_component_types.h"
#include "platform/templates/component_factory.h"
#include "platform/templates/serialized_fields.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/content_size_fitter.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/event_system.h"
#include "platform/ui/event_trigger.h"
#include "platform/ui/hit_tester.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/layout_element.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/modal_window.h"
#include "platform/ui/rect_mask.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/scroller.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"
#include "platform/ui/toggle_group.h"

namespace tilehaven {
namespace {

// Enumeration names, in numbering order.
#define TEXT_ANCHOR_NAMES \
  { "UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter", "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight" }

// Only the local position, rotation and scale are read; nothing here sets a world-space value.
void ApplyTransform(Transform& transform, const SerializedFields& fields) {
  fields.Read("localPosition", transform.localPosition);
  fields.Read("localEulerAngles", transform.localEulerAngles);
  fields.Read("localScale", transform.localScale);
}

// Reads the rectangle's own fields only. The local position, rotation and scale belong to
// ApplyTransform, which is registered under the separate name "Transform".
void ApplyRectTransform(RectTransform& rect, const SerializedFields& fields) {
  fields.Read("anchorMin", rect.anchorMin);
  fields.Read("anchorMax", rect.anchorMax);
  fields.Read("pivot", rect.pivot);
  fields.Read("anchoredPosition", rect.anchoredPosition);
  fields.Read("sizeDelta", rect.sizeDelta);
}

// The part that texts and images share; ApplyText and ApplyImage call it first and then read their
// own fields from the same object.
void ApplyGraphic(Graphic& graphic, const SerializedFields& fields) {
  fields.Read("color", graphic.color);
  fields.Read("raycastTarget", graphic.raycastTarget);
}

void ApplyText(Text& text, const SerializedFields& fields) {
  ApplyGraphic(text, fields);
  fields.Read("text", text.text);
  fields.Read("font", text.font);
  fields.Read("fontSize", text.fontSize);
  // Position in the list decides which value a name stands for, counting from 0: "Italic" is 2. A
  // name inserted or moved here without the same change in the enumeration would shift the meaning
  // of those after it. This holds for the other ReadEnum lists too.
  fields.ReadEnum("fontStyle", text.fontStyle, {"Normal", "Bold", "Italic", "BoldAndItalic"});
  fields.Read("lineSpacing", text.lineSpacing);
  fields.ReadEnum("alignment", text.alignment, TEXT_ANCHOR_NAMES);
  fields.ReadEnum("horizontalOverflow", text.horizontalOverflow, {"Wrap", "Overflow"});
  fields.ReadEnum("verticalOverflow", text.verticalOverflow, {"Truncate", "Overflow"});
}

void ApplyImage(Image& image, const SerializedFields& fields) {
  ApplyGraphic(image, fields);
  fields.Read("sprite", image.sprite);
  fields.ReadEnum("type", image.type, {"Simple", "Sliced", "Tiled", "Filled"});
  // Read whatever the image type is, so a template may give the amount and the type in either
  // order.
  fields.Read("fillAmount", image.fillAmount);
  fields.Read("preserveAspect", image.preserveAspect);
}

// The common part of buttons, toggles, sliders, input fields and drop-downs. Each of their
// functions calls this before reading its own fields, so a field added here becomes available to
// all five.
void ApplySelectable(Selectable& selectable, const SerializedFields& fields) {
  fields.Read("interactable", selectable.interactable);
  fields.ReadReference("targetGraphic", selectable.targetGraphic);
}

void ApplyButton(Button& button, const SerializedFields& fields) {
  ApplySelectable(button, fields);
  fields.ReadCallbacks("onClick", button.onClick);
}

void ApplyToggle(Toggle& toggle, const SerializedFields& fields) {
  ApplySelectable(toggle, fields);
  // Starts from the toggle's present state, because the setter below runs whether or not the
  // template has the field.
  bool on = toggle.isOn();
  fields.Read("isOn", on);
  // Uses the setter without notification, since applying a template is not a change made by the
  // user.
  toggle.SetIsOnWithoutNotify(on);
  fields.ReadReference("graphic", toggle.graphic);
  // The group is a component on another node, so it is looked up in a callback once the reference
  // has a target. The callback holds its own copy of `fields` and can therefore outlive this call,
  // but it refers to the toggle itself, which must still exist at the same address when it runs.
  fields.ReadReference("group", [&toggle, fields](const ReferenceTarget& target) {
    ToggleGroup* group = target.object != nullptr ? target.object->GetComponent<ToggleGroup>() : nullptr;
    // A reference without an object is accepted and passes a null group on; only an object that
    // lacks a ToggleGroup is reported.
    if (target.object != nullptr && group == nullptr) fields.Fail("group", "refers to a node without a ToggleGroup");
    toggle.SetGroup(group);
  });
  fields.ReadCallbacks("onValueChanged", toggle.onValueChanged);
}

void ApplySlider(Slider& slider, const SerializedFields& fields) {
  ApplySelectable(slider, fields);
  // The range, the whole-number flag and the value are gathered in locals first, starting from the
  // slider's present settings, so that a template may give just some of them.
  float minimum = slider.minValue(), maximum = slider.maxValue(), value = slider.value();
  bool whole = slider.wholeNumbers();
  fields.Read("minValue", minimum);
  fields.Read("maxValue", maximum);
  fields.Read("wholeNumbers", whole);
  fields.Read("value", value);
  // All four are handed over in one call, so the value is never set against a half-updated range.
  // With a range of 0 to 100 and a value of 50, setting the value on its own first would pair it
  // with the old limits.
  slider.Configure(minimum, maximum, whole, value);
  fields.ReadEnum("direction", slider.direction, {"LeftToRight", "RightToLeft", "BottomToTop", "TopToBottom"});
  fields.ReadReference("fillRect", slider.fillRect);
  fields.ReadReference("handleRect", slider.handleRect);
  fields.ReadCallbacks("onValueChanged", slider.onValueChanged);
}

void ApplyInputField(InputField& field, const SerializedFields& fields) {
  ApplySelectable(field, fields);
  // The limit, content type and line type are stored before the text is set further down, so the
  // field already has its settings when the text arrives. Keep that order when adding fields.
  fields.Read("characterLimit", field.characterLimit);
  fields.ReadEnum(
      "contentType", field.contentType,
      {"Standard", "Autocorrected", "IntegerNumber", "DecimalNumber", "Alphanumeric", "Name", "EmailAddress", "Password", "Pin", "Custom"});
  fields.ReadEnum("lineType", field.lineType, {"SingleLine", "MultiLineSubmit", "MultiLineNewline"});
  fields.Read("readOnly", field.readOnly);
  // Unlike the toggle and the slider, this starts from a new string instead of the component's
  // present value, so text the field held before is not carried over.
  std::string text;
  fields.Read("text", text);
  field.SetTextWithoutNotify(text);
  fields.ReadReference("textComponent", field.textComponent);
  fields.ReadReference("placeholder", field.placeholder);
  fields.ReadCallbacks("onValueChanged", field.onValueChanged);
  fields.ReadCallbacks("onEndEdit", field.onEndEdit);
  fields.ReadCallbacks("onSubmit", field.onSubmit);
}

void ApplyDropdown(Dropdown& dropdown, const SerializedFields& fields) {
  ApplySelectable(dropdown, fields);
  std::vector<Dropdown::OptionData> options;
  for (const SerializedFields& option : fields.Array("options")) {
    // A new object for each entry, so an option that leaves out its text or image does not inherit
    // the previous one's.
    Dropdown::OptionData data;
    option.Read("text", data.text);
    option.Read("image", data.image);
    options.push_back(std::move(data));
  }
  // The list is replaced as a whole and must be in place before the value below, which selects
  // from it.
  dropdown.SetOptions(std::move(options));
  // The selection starts from 0 and not from the drop-down's present value, because the options it
  // referred to have just been replaced.
  int value = 0;
  fields.Read("value", value);
  dropdown.SetValueWithoutNotify(value);
  fields.ReadReference("captionText", dropdown.captionText);
  fields.ReadReference("captionImage", dropdown.captionImage);
  fields.ReadCallbacks("onValueChanged", dropdown.onValueChanged);
}

void ApplyScrollRect(ScrollRect& scroll, const SerializedFields& fields) {
  fields.ReadReference("content", scroll.content);
  fields.ReadReference("viewport", scroll.viewport);
  fields.Read("horizontal", scroll.horizontal);
  fields.Read("vertical", scroll.vertical);
  fields.ReadEnum("movementType", scroll.movementType, {"Unrestricted", "Elastic", "Clamped"});
  fields.Read("scrollSensitivity", scroll.scrollSensitivity);
  fields.ReadCallbacks("onValueChanged", scroll.onValueChanged);
}

void ApplyLayoutGroup(LayoutGroup& group, const SerializedFields& fields) {
  // Without a "padding" object the group keeps the padding it has; with one, the four sides are
  // read separately from that nested object.
  if (auto padding = fields.Object("padding")) {
    padding->Read("left", group.padding.left);
    padding->Read("right", group.padding.right);
    padding->Read("top", group.padding.top);
    padding->Read("bottom", group.padding.bottom);
  }
  fields.ReadEnum("childAlignment", group.childAlignment, TEXT_ANCHOR_NAMES);
}

// Takes the common base of the horizontal and vertical groups, so one function serves both
// registrations and both accept the same fields.
void ApplyLinearLayout(HorizontalOrVerticalLayoutGroup& group, const SerializedFields& fields) {
  ApplyLayoutGroup(group, fields);
  fields.Read("spacing", group.spacing);
  fields.Read("childForceExpandWidth", group.childForceExpandWidth);
  fields.Read("childForceExpandHeight", group.childForceExpandHeight);
  fields.Read("childControlWidth", group.childControlWidth);
  fields.Read("childControlHeight", group.childControlHeight);
  fields.Read("reverseArrangement", group.reverseArrangement);
}

void ApplyGridLayout(GridLayoutGroup& grid, const SerializedFields& fields) {
  ApplyLayoutGroup(grid, fields);
  fields.Read("cellSize", grid.cellSize);
  // The grid's own spacing member; ApplyLayoutGroup reads only the padding and the child
  // alignment.
  fields.Read("spacing", grid.spacing);
  fields.ReadEnum("startCorner", grid.startCorner, {"UpperLeft", "UpperRight", "LowerLeft", "LowerRight"});
  fields.ReadEnum("startAxis", grid.startAxis, {"Horizontal", "Vertical"});
  fields.ReadEnum("constraint", grid.constraint, {"Flexible", "FixedColumnCount", "FixedRowCount"});
  // Read whichever constraint is chosen, so the two fields are not checked against each other
  // here.
  fields.Read("constraintCount", grid.constraintCount);
}

void ApplyLayoutElement(LayoutElement& element, const SerializedFields& fields) {
  fields.Read("ignoreLayout", element.ignoreLayout);
  fields.Read("minWidth", element.minWidth);
  fields.Read("minHeight", element.minHeight);
  fields.Read("preferredWidth", element.preferredWidth);
  fields.Read("preferredHeight", element.preferredHeight);
  fields.Read("flexibleWidth", element.flexibleWidth);
  fields.Read("flexibleHeight", element.flexibleHeight);
}

void ApplyContentSizeFitter(ContentSizeFitter& fitter, const SerializedFields& fields) {
  fields.ReadEnum("horizontalFit", fitter.horizontalFit, {"Unconstrained", "MinSize", "PreferredSize"});
  fields.ReadEnum("verticalFit", fitter.verticalFit, {"Unconstrained", "MinSize", "PreferredSize"});
}

void ApplyScroller(Scroller& scroller, const SerializedFields& fields) {
  // Templates state the direction as a flag, while the component stores an enumeration. The flag
  // is first derived from the present direction and then converted back, so true gives Horizontal
  // and false gives Vertical.
  bool horizontal = scroller.scrollDirection == ScrollDirection::Horizontal;
  fields.Read("horizontal", horizontal);
  scroller.scrollDirection = horizontal ? ScrollDirection::Horizontal : ScrollDirection::Vertical;
  fields.Read("scrollSensitivity", scroller.scrollSensitivity);
  fields.Read("snapEnabled", scroller.snapEnabled);
  fields.Read("snapDuration", scroller.snapDuration);
}

// Works on the charts' common base and is registered for both chart types. Only the plot's column
// and row settings come from templates; no data points are read here.
void ApplyChart(BaseChart& chart, const SerializedFields& fields) {
  fields.Read("plotColumns", chart.plotColumns);
  fields.Read("plotRows", chart.plotRows);
}

void ApplyEventTrigger(EventTrigger& trigger, const SerializedFields& fields) {
  for (const SerializedFields& entry : fields.Array("triggers")) {
    // The check is needed because `kind` below already holds a valid value: without it, an entry
    // that forgot its event would quietly become a PointerClick one.
    if (!entry.Has("eventID")) entry.Fail("eventID", "must name the event kind, such as \"PointerClick\" or 4");
    EventKind kind = EventKind::PointerClick;
    // The order is the numbering that templates may use instead of a name: PointerEnter is 0,
    // PointerClick is 4, as the message above says, and Cancel is 16.
    entry.ReadEnum("eventID", kind,
                   {"PointerEnter", "PointerExit", "PointerDown", "PointerUp", "PointerClick", "Drag", "Drop", "Scroll", "UpdateSelected",
                    "Select", "Deselect", "Move", "InitializePotentialDrag", "BeginDrag", "EndDrag", "Submit", "Cancel"});
    // The entry is created first and its callback list is then filled in place. Each template
    // entry makes its own AddEntry call, even when two name the same kind.
    entry.ReadCallbacks("callback", trigger.AddEntry(kind).callback);
  }
}

// For component types that have no fields to read but still need a function to register with.
template <class T>
void Plain(T&, const SerializedFields&) {}

}  // namespace

// Ties each name used in templates to the function that fills that component. The strings are part
// of the template format: changing one breaks templates that use it, whereas a C++ class can be
// renamed freely. A new component type needs a line here before templates can name it through this
// factory.
void RegisterPlatformComponentTypes(ComponentFactory& factory) {
  factory.RegisterSingle<Transform>("Transform", ApplyTransform);
  factory.RegisterSingle<RectTransform>("RectTransform", ApplyRectTransform);
  factory.Register<Canvas>("Canvas", [](Canvas& canvas, const SerializedFields& fields) {
    fields.Read("sortingOrder", canvas.sortingOrder);
    fields.Read("overrideSorting", canvas.overrideSorting);
    fields.ReadReference("worldCamera", canvas.worldCamera);
  });
  factory.Register<CanvasGroup>("CanvasGroup", [](CanvasGroup& group, const SerializedFields& fields) {
    fields.Read("alpha", group.alpha);
    fields.Read("interactable", group.interactable);
    fields.Read("blocksRaycasts", group.blocksRaycasts);
    fields.Read("ignoreParentGroups", group.ignoreParentGroups);
  });
  factory.Register<HitTester>("HitTester", Plain<HitTester>);
  factory.Register<RectMask>("RectMask", Plain<RectMask>);
  factory.Register<ModalWindow>("ModalWindow", Plain<ModalWindow>);
  factory.Register<EventSystem>("EventSystem", [](EventSystem& system, const SerializedFields& fields) {
    fields.Read("pixelDragThreshold", system.pixelDragThreshold);
  });
  factory.Register<Text>("Text", ApplyText);
  factory.Register<Image>("Image", ApplyImage);
  factory.Register<Button>("Button", ApplyButton);
  factory.Register<Toggle>("Toggle", ApplyToggle);
  factory.Register<ToggleGroup>(
      "ToggleGroup", [](ToggleGroup& group, const SerializedFields& fields) { fields.Read("allowSwitchOff", group.allowSwitchOff); });
  factory.Register<Slider>("Slider", ApplySlider);
  factory.Register<InputField>("InputField", ApplyInputField);
  factory.Register<Dropdown>("Dropdown", ApplyDropdown);
  factory.Register<ScrollRect>("ScrollRect", ApplyScrollRect);
  factory.Register<HorizontalLayoutGroup>("HorizontalLayoutGroup", ApplyLinearLayout);
  factory.Register<VerticalLayoutGroup>("VerticalLayoutGroup", ApplyLinearLayout);
  factory.Register<GridLayoutGroup>("GridLayoutGroup", ApplyGridLayout);
  factory.Register<LayoutElement>("LayoutElement", ApplyLayoutElement);
  factory.Register<ContentSizeFitter>("ContentSizeFitter", ApplyContentSizeFitter);
  factory.Register<EventTrigger>("EventTrigger", ApplyEventTrigger);
  factory.Register<Scroller>("Scroller", ApplyScroller);
  factory.Register<Camera>("Camera", [](Camera& camera, const SerializedFields& fields) {
    // The camera keeps one rectangle, but templates give it as two vectors. Both start from the
    // present rectangle, because all four numbers are written back together below.
    Vector2 position{camera.rect.x, camera.rect.y};
    Vector2 size{camera.rect.width, camera.rect.height};
    fields.Read("rectPosition", position);
    fields.Read("rectSize", size);
    camera.rect = {position.x, position.y, size.x, size.y};
  });
  factory.Register<LineChart>("LineChart", ApplyChart);
  factory.Register<CandlestickChart>("CandlestickChart", ApplyChart);
  // Physics types go into the same factory, so a caller needs only this one call for both sets.
  RegisterPhysicsComponentTypes(factory);

  // Methods templates may bind UI events to.
  factory.RegisterMethod<Transform, bool>("Transform", "SetActive", [](Transform& t, bool active) { t.sceneObject().SetActive(active); });
  // The text is a plain data member with no setter to point to, so a small function adapts it.
  factory.RegisterMethod<Text, std::string>("Text", "SetText", [](Text& text, std::string value) { text.text = std::move(value); });
  // These are the ordinary setters, not the WithoutNotify ones used above while applying fields: a
  // bound event acts on a running interface, not on one being built.
  factory.RegisterMethod("Slider", "SetValue", &Slider::SetValue);
  factory.RegisterMethod("Toggle", "SetIsOn", &Toggle::SetIsOn);
  factory.RegisterMethod("InputField", "SetText", &InputField::SetText);
  factory.RegisterMethod("Dropdown", "SetValue", &Dropdown::SetValue);
  factory.RegisterMethod("ScrollRect", "SetVerticalNormalizedPosition", &ScrollRect::SetVerticalNormalizedPosition);
}

}  // namespace tilehaven
