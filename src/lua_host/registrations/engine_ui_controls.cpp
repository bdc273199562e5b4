// The UI model's controls: selectables, buttons, toggles, sliders, input fields, drop-downs,
// scroll views, each with its typed events (ui_event_view.h).
#include <string>
#include <vector>

#include "lua_host/binding/class_builder.h"
#include "lua_host/registrations/engine_table.h"
#include "lua_host/registrations/ui_event_view.h"
#include "lua_host/registrations/ui_records.h"
#include "platform/scene_object.h"
#include "platform/ui/button.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/graphic.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"
#include "platform/ui/toggle_group.h"

namespace tilehaven::lua {
namespace {

// Describes the interactive UI controls to the Lua class builder, so scripts can configure them,
// call them and listen to their events. RegisterEngineUiControls runs four steps in sequence:
// enums, then the selectable family, then the controls holding a value, then the scroll view. Base
// classes are registered ahead of the classes that name them in Base, which is why Selectable
// comes before the sliders, input fields and drop-downs. A Property pairs a getter with the
// control's own setter, while a Field binds the data member itself, so a write to it runs no
// setter. Each event is attached afterwards through AddUiEvent, which needs the builder as a named
// variable.
void RegisterEnums(lua_State* L) {
  // Values gets names without enumerators, so only the position in the list ties a name to its C++
  // value. Keep the order of the C++ enum here; a name inserted in the middle would shift those
  // after it.
  Enum<SliderDirection>(L, "Engine.UI.SliderDirection").Values({"LeftToRight", "RightToLeft", "BottomToTop", "TopToBottom"});
  Enum<ContentType>(L, "Engine.UI.ContentType")
      .Values({"Standard", "Autocorrected", "IntegerNumber", "DecimalNumber", "Alphanumeric", "Name", "EmailAddress", "Password", "Pin",
               "Custom"});
  Enum<LineType>(L, "Engine.UI.LineType").Values({"SingleLine", "MultiLineSubmit", "MultiLineNewline"});
  Enum<MovementType>(L, "Engine.UI.MovementType").Values({"Unrestricted", "Elastic", "Clamped"});
}

// Selectable has to be registered first, because Button and Toggle name it as their base and take
// interactable, Select and the rest from it.
void RegisterButtons(lua_State* L) {
  // Unlike the concrete controls below, Selectable is not marked Addable; it serves here as a
  // shared base.
  Class<Selectable>(L, "Engine.UI.Selectable")
      .Base<Component>()
      .Field("interactable", &Selectable::interactable)
      .Field("targetGraphic", &Selectable::targetGraphic)
      .Method("IsInteractable", &Selectable::IsInteractable)
      .Method("Select", &Selectable::Select);
  Class<Button> button(L, "Engine.UI.Button");
  button.Base<Selectable>().Addable();
  AddUiEvent(button, "onClick", &Button::onClick);

  Class<Toggle> toggle(L, "Engine.UI.Toggle");
  // Assigning isOn goes through SetIsOn, whereas SetIsOnWithoutNotify is the separate route for
  // scripts that set the state without raising the event. The group is also a Property, so joining
  // a group from Lua runs SetGroup rather than just storing the reference.
  toggle.Base<Selectable>()
      .Addable()
      .Property("isOn", &Toggle::isOn, &Toggle::SetIsOn)
      .Method("SetIsOnWithoutNotify", &Toggle::SetIsOnWithoutNotify)
      .Property("group", &Toggle::group, &Toggle::SetGroup)
      .Field("graphic", &Toggle::graphic);
  AddUiEvent(toggle, "onValueChanged", &Toggle::onValueChanged);
  // SetAllTogglesOff has a default of true for its argument, so a script may call it with none.
  // ToggleGroup derives from Component and has no interactable state of its own.
  Class<ToggleGroup>(L, "Engine.UI.ToggleGroup")
      .Base<Component>()
      .Addable()
      .Field("allowSwitchOff", &ToggleGroup::allowSwitchOff)
      .Method("AnyTogglesOn", &ToggleGroup::AnyTogglesOn)
      .Method("ActiveToggles", &ToggleGroup::ActiveToggles)
      .Method("SetAllTogglesOff", WithDefaults(&ToggleGroup::SetAllTogglesOff, true));
}

void RegisterValueControls(lua_State* L) {
  Class<Slider> slider(L, "Engine.UI.Slider");
  // The limits, wholeNumbers and both forms of the value go through setters, so the slider can
  // react to an assignment. The direction and the two rects are plain fields.
  slider.Base<Selectable>()
      .Addable()
      .Property("minValue", &Slider::minValue, &Slider::SetMinValue)
      .Property("maxValue", &Slider::maxValue, &Slider::SetMaxValue)
      .Property("wholeNumbers", &Slider::wholeNumbers, &Slider::SetWholeNumbers)
      .Property("value", &Slider::value, &Slider::SetValue)
      .Property("normalizedValue", &Slider::normalizedValue, &Slider::SetNormalizedValue)
      .Method("SetValueWithoutNotify", &Slider::SetValueWithoutNotify)
      .Field("direction", &Slider::direction)
      .Field("fillRect", &Slider::fillRect)
      .Field("handleRect", &Slider::handleRect);
  AddUiEvent(slider, "onValueChanged", &Slider::onValueChanged);

  Class<InputField> input(L, "Engine.UI.InputField");
  input.Base<Selectable>()
      .Addable()
      .Property("text", &InputField::text, &InputField::SetText)
      .Method("SetTextWithoutNotify", &InputField::SetTextWithoutNotify)
      .Field("characterLimit", &InputField::characterLimit)
      .Field("contentType", &InputField::contentType)
      .Field("lineType", &InputField::lineType)
      .Field("readOnly", &InputField::readOnly)
      .Field("textComponent", &InputField::textComponent)
      .Field("placeholder", &InputField::placeholder)
      .ReadOnly("isFocused", &InputField::isFocused)
      .Method("ActivateInputField", &InputField::ActivateInputField)
      .Method("DeactivateInputField", &InputField::DeactivateInputField);
  AddUiEvent(input, "onValueChanged", &InputField::onValueChanged);
  // The input field has three separate events, each registered under its own name, so a script
  // picks the moment it cares about by choosing the event.
  AddUiEvent(input, "onEndEdit", &InputField::onEndEdit);
  AddUiEvent(input, "onSubmit", &InputField::onSubmit);

  Class<Dropdown> dropdown(L, "Engine.UI.Dropdown");
  // The cast on AddOptions picks the overload taking a list of strings, since the address of an
  // overloaded member is ambiguous without a target type. The options property replaces through
  // SetOptions, while expanded can only be read and is changed through Show and Hide.
  dropdown.Base<Selectable>()
      .Addable()
      .Property("options", &Dropdown::options, &Dropdown::SetOptions)
      .Method("AddOptions", static_cast<void (Dropdown::*)(const std::vector<std::string>&)>(&Dropdown::AddOptions))
      .Method("ClearOptions", &Dropdown::ClearOptions)
      .Property("value", &Dropdown::value, &Dropdown::SetValue)
      .Method("SetValueWithoutNotify", &Dropdown::SetValueWithoutNotify)
      .Method("RefreshShownValue", &Dropdown::RefreshShownValue)
      .Field("captionText", &Dropdown::captionText)
      .Field("captionImage", &Dropdown::captionImage)
      .ReadOnly("expanded", &Dropdown::expanded)
      .Method("Show", &Dropdown::Show)
      .Method("Hide", &Dropdown::Hide);
  AddUiEvent(dropdown, "onValueChanged", &Dropdown::onValueChanged);
}

void RegisterScrollRect(lua_State* L) {
  Class<ScrollRect> scroll(L, "Engine.UI.ScrollRect");
  // The three normalized positions are Properties over separate setters, so a script can move one
  // axis without supplying the other. ScrollRect derives from Component, not Selectable, and so
  // has no Select or interactable.
  scroll.Base<Component>()
      .Addable()
      .Field("content", &ScrollRect::content)
      .Field("viewport", &ScrollRect::viewport)
      .Field("horizontal", &ScrollRect::horizontal)
      .Field("vertical", &ScrollRect::vertical)
      .Field("movementType", &ScrollRect::movementType)
      .Field("scrollSensitivity", &ScrollRect::scrollSensitivity)
      .Property("normalizedPosition", &ScrollRect::normalizedPosition, &ScrollRect::SetNormalizedPosition)
      .Property("horizontalNormalizedPosition", &ScrollRect::horizontalNormalizedPosition, &ScrollRect::SetHorizontalNormalizedPosition)
      .Property("verticalNormalizedPosition", &ScrollRect::verticalNormalizedPosition, &ScrollRect::SetVerticalNormalizedPosition);
  AddUiEvent(scroll, "onValueChanged", &ScrollRect::onValueChanged);
}

}  // namespace

void RegisterEngineUiControls(lua_State* L) {
  RegisterEnums(L);
  RegisterButtons(L);
  RegisterValueControls(L);
  RegisterScrollRect(L);
}

}  // namespace tilehaven::lua
