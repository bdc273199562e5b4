// Controls: slider range rules and events, toggles in groups, input filtering, drop-downs,
// scroll positions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/ui/dropdown.h"
#include "platform/ui/input_field.h"
#include "platform/ui/pointer.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"
#include "platform/ui/toggle_group.h"
#include "ui_fixture.h"

namespace tilehaven {
namespace {

// Drives sliders, toggles, input fields, drop-downs and scroll views through simulated pointer
// events and direct calls, then checks their values and the notifications they raise. Listeners
// append to a local list called seen, so a test can compare the order of events and also notice
// one that should not have come. Steps build on the state left by the step before, and the list is
// cleared where a new phase begins. Positions are screen pixels on a 1280x720 canvas, where an
// element without an offset is centred at (640, 360).
class WidgetTest : public test::UiTest {};

TEST_F(WidgetTest, SliderValueStaysInItsRangeAndNotifiesOnlyRealChanges) {
  SceneObject& canvas = MakeCanvas("Canvas");
  auto& slider = MakeImage(canvas, "Slider", {}, {200, 20}).AddComponent<Slider>();
  std::vector<float> seen;
  slider.onValueChanged.AddListener([&seen](float v) { seen.push_back(v); });

  struct Step {
    const char* what;
    float set;
    float expected;
  };
  // The order matters, since each step starts from the value the last one left. The second 1 and
  // the not-a-number step both leave the value as it was, so six steps give four events.
  const Step steps[] = {
      {"inside the range", 0.25f, 0.25f}, {"above the maximum", 7, 1},        {"the same again", 1, 1},
      {"below the minimum", -3, 0},       {"not a number", std::nanf(""), 0}, {"back inside", 0.5f, 0.5f},
  };
  for (const Step& step : steps) {
    slider.SetValue(step.set);
    EXPECT_EQ(slider.value(), step.expected) << step.what;
  }
  EXPECT_EQ(seen, (std::vector<float>{0.25f, 1, 0, 0.5f})) << "no event when the clamped value does not change";

  seen.clear();
  // The value is 0.5 at this point, so the new maximum pulls it down to 0.4 and raises an event.
  slider.SetMaxValue(0.4f);
  EXPECT_EQ(slider.value(), 0.4f) << "a narrower range clamps the value";
  slider.SetMinValue(0);
  slider.SetMaxValue(10);
  // Rounds the current value at once, from 0.4 to 0, and reports that as a change.
  slider.SetWholeNumbers(true);
  slider.SetValue(3.6f);
  EXPECT_EQ(slider.value(), 4);
  slider.SetValueWithoutNotify(2);
  EXPECT_EQ(seen, (std::vector<float>{0.4f, 0, 4})) << "whole numbers round 0.4 to 0; a change that keeps the value is quiet";
  // The silent set did take effect: 2 in a range of 0 to 10 is 0.2.
  EXPECT_FLOAT_EQ(slider.normalizedValue(), 0.2f);
}

TEST_F(WidgetTest, SliderFollowsThePointerAndMovesItsFill) {
  SceneObject& canvas = MakeCanvas("Canvas");
  SceneObject& bar = MakeImage(canvas, "Bar", {}, {200, 20});
  auto& slider = bar.AddComponent<Slider>();
  SceneObject& fill = MakeImage(bar, "Fill");
  // The fill starts out covering the whole bar, so a narrower rectangle at the end must be the
  // slider's work.
  fill.GetComponent<RectTransform>()->Stretch();
  slider.fillRect = Handle<RectTransform>(fill.GetComponent<RectTransform>()->handle<RectTransform>());
  Pointer::Press({590, 360});  // a quarter along the bar (540 to 740)
  EXPECT_FLOAT_EQ(slider.value(), 0.25f);
  Pointer::Move({700, 360});
  EXPECT_FLOAT_EQ(slider.value(), 0.8f);
  Pointer::Release({700, 360});
  // At 0.8 the fill covers 0.8 * 200 = 160 px from the bar's left edge.
  EXPECT_EQ(ScreenRect(fill), (Rect{540, 350, 160, 20}));
  slider.interactable = false;
  // This point lies a tenth along the bar, so a slider that still reacted would show 0.1.
  Pointer::Click({560, 360});
  EXPECT_FLOAT_EQ(slider.value(), 0.8f);
}

TEST_F(WidgetTest, ToggleGroupKeepsOneOnUnlessSwitchingOffIsAllowed) {
  SceneObject& canvas = MakeCanvas("Canvas");
  auto& group = MakeElement(canvas, "Group").AddComponent<ToggleGroup>();
  std::vector<Toggle*> toggles;
  std::vector<std::string> seen;
  for (int i = 0; i < 3; ++i) {
    // Elements 100 px wide stand 200 px apart, so a click on one cannot hit its neighbour.
    auto& toggle = MakeImage(canvas, "T" + std::to_string(i), {static_cast<float>(i) * 200, 0}).AddComponent<Toggle>();
    // The start state is set silently and before joining the group, so T0 alone is on and the
    // group has nothing to correct.
    toggle.SetIsOnWithoutNotify(i == 0);
    toggle.SetGroup(&group);
    // The index is captured by value because the loop variable is gone by the time the listener
    // runs.
    toggle.onValueChanged.AddListener([&seen, i](bool on) { seen.push_back("T" + std::to_string(i) + (on ? " on" : " off")); });
    toggles.push_back(&toggle);
  }
  Pointer::Click(toggles[2]->sceneObject());
  // The group switches the old toggle off before the new one reports that it is on.
  EXPECT_EQ(seen, (std::vector<std::string>{"T0 off", "T2 on"}));
  seen.clear();
  Pointer::Click(toggles[2]->sceneObject());
  EXPECT_TRUE(toggles[2]->isOn()) << "the last one on stays on";
  EXPECT_TRUE(seen.empty());
  group.allowSwitchOff = true;
  Pointer::Click(toggles[2]->sceneObject());
  EXPECT_FALSE(group.AnyTogglesOn());
  EXPECT_EQ(seen, (std::vector<std::string>{"T2 off"}));
}

TEST_F(WidgetTest, InputFieldFiltersTypingByContentTypeAndLimit) {
  struct Case {
    ContentType type;
    int limit;
    std::string typed;
    std::string expected;
  };
  // A limit of 0 means no limit. An integer keeps a minus sign only in front, and a decimal number
  // keeps its first point. A name gets a capital after a space but not after the apostrophe, and
  // an address drops the second '@' and the doubled dot. With a limit of 3, "ab" leaves one code
  // unit, so the emoji is dropped whole.
  const Case cases[] = {
      {ContentType::Standard, 0, "Hello, 世界", "Hello, 世界"}, {ContentType::Standard, 4, "abcdef", "abcd"},
      {ContentType::Standard, 3, "ab\xF0\x9F\x98\x80", "ab"},  // the emoji needs two code units
      {ContentType::IntegerNumber, 0, "-12-3a4", "-1234"},      {ContentType::DecimalNumber, 0, "3.1.4x", "3.14"},
      {ContentType::Alphanumeric, 0, "a b_c9", "abc9"},         {ContentType::Pin, 0, "12ab34", "1234"},
      {ContentType::Name, 0, "john o'neil", "John O'neil"},     {ContentType::EmailAddress, 0, "a@b@c..d", "a@bc.d"},
  };
  SceneObject& canvas = MakeCanvas("Canvas");
  SceneObject& box = MakeImage(canvas, "Box");
  auto& field = box.AddComponent<InputField>();
  auto& label = MakeElement(box, "Text").AddComponent<Text>();
  field.textComponent = label.handle<Text>();
  for (const Case& c : cases) {
    field.contentType = c.type;
    field.characterLimit = c.limit;
    // The field is shared by the cases, so it is emptied first, and it needs the focus before it
    // accepts typing.
    field.SetText("");
    field.ActivateInputField();
    field.AppendText(c.typed);
    EXPECT_EQ(field.text(), c.expected) << c.typed;
  }
  // The focus is still held from the last case, so typing works without another activation.
  field.contentType = ContentType::Password;
  field.characterLimit = 0;
  field.SetText("");
  field.AppendText("pw");
  EXPECT_EQ(label.text, "**");
}

TEST_F(WidgetTest, InputFieldFocusSubmitAndEndEdit) {
  SceneObject& canvas = MakeCanvas("Canvas");
  auto& field = MakeImage(canvas, "Box").AddComponent<InputField>();
  std::vector<std::string> seen;
  field.onValueChanged.AddListener([&seen](const std::string& t) { seen.push_back("changed " + t); });
  field.onSubmit.AddListener([&seen](const std::string& t) { seen.push_back("submit " + t); });
  field.onEndEdit.AddListener([&seen](const std::string& t) { seen.push_back("end " + t); });
  field.AppendText("ignored");
  EXPECT_EQ(field.text(), "") << "typing needs the focus";
  Pointer::Click(field.sceneObject());
  EXPECT_TRUE(field.isFocused());
  field.AppendText("ab");
  field.Backspace();
  // The text is handled character by character: 'c' changes the value, the line feed submits and
  // ends the edit, and 'd' arrives without focus and is lost.
  field.AppendText("c\nd");
  EXPECT_FALSE(field.isFocused());
  EXPECT_EQ(seen, (std::vector<std::string>{"changed ab", "changed a", "changed ac", "submit ac", "end ac"}));
  seen.clear();
  Pointer::Click(field.sceneObject());
  Pointer::Click({10, 10});  // elsewhere: focus lost
  // Losing the focus ends the edit but does not submit, and the unchanged text raises no change
  // event.
  EXPECT_EQ(seen, (std::vector<std::string>{"end ac"}));
}

TEST_F(WidgetTest, DropdownValueStaysWithinItsOptionsAndShowsTheChosenOne) {
  SceneObject& canvas = MakeCanvas("Canvas");
  SceneObject& box = MakeImage(canvas, "Dropdown");
  auto& dropdown = box.AddComponent<Dropdown>();
  auto& caption = MakeElement(box, "Label").AddComponent<Text>();
  dropdown.captionText = caption.handle<Text>();
  std::vector<int> seen;
  dropdown.onValueChanged.AddListener([&seen](int v) { seen.push_back(v); });
  dropdown.SetValue(2);
  EXPECT_EQ(dropdown.value(), 0) << "no options: nothing to choose";
  dropdown.AddOptions(std::vector<std::string>{"红中", "国标", "川麻"});
  // The value was already 0, so adding options updates the caption without an event; the list
  // checked below starts with 2.
  EXPECT_EQ(caption.text, "红中");
  dropdown.SetValue(5);
  dropdown.SetValue(-1);
  // With three options, 5 is clamped to the last index and -1 to the first.
  EXPECT_EQ(seen, (std::vector<int>{2, 0}));
  Pointer::Click(box);
  EXPECT_TRUE(dropdown.expanded());
  // Choosing an option also closes the list, without a second click.
  dropdown.SelectOption(1);
  EXPECT_FALSE(dropdown.expanded());
  EXPECT_EQ(caption.text, "国标");
  dropdown.ClearOptions();
  EXPECT_EQ(caption.text, "");
}

TEST_F(WidgetTest, ScrollViewNormalizedPositionWheelAndDrag) {
  SceneObject& canvas = MakeCanvas("Canvas");
  SceneObject& view = MakeImage(canvas, "Scroll View", {}, {200, 100});
  auto& scroll = view.AddComponent<ScrollRect>();
  scroll.horizontal = false;
  SceneObject& content = MakeElement(view, "Content", {}, {200, 500});
  auto& contentRect = *content.GetComponent<RectTransform>();
  contentRect.anchorMin = {0, 1};
  contentRect.anchorMax = {1, 1};
  contentRect.pivot = {0.5f, 1};
  // Stretched anchors already give the view's width, so the x part must be 0; the 200 from
  // MakeElement would be added on top of it.
  contentRect.sizeDelta = {0, 500};
  scroll.content = contentRect.handle<RectTransform>();
  std::vector<float> seen;
  scroll.onValueChanged.AddListener([&seen](Vector2 p) { seen.push_back(p.y); });

  EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), 1) << "content top at the view's top";
  scroll.SetVerticalNormalizedPosition(0);
  // The view spans y 310 to 410 and the content is 500 px high, which leaves 400 px of travel.
  // Position 1 puts the content's lower edge at -90, position 0 at 310, and the middle at 110.
  EXPECT_EQ(ScreenRect(content).y, 310) << "content bottom at the view's bottom";
  scroll.SetVerticalNormalizedPosition(0.5f);
  EXPECT_FLOAT_EQ(ScreenRect(content).y, 110);
  Pointer::Scroll({640, 360}, {0, 40});  // the wheel up shows what lies above
  // The 40 px of the wheel are a tenth of the 400 px of travel, so 0.5 becomes 0.6.
  EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), 0.6f);
  // Dragging up carries the content with the pointer and shows what lies below, so the position
  // falls towards 0.
  Pointer::Drag({640, 360}, {640, 1000}, 4);  // far past the end
  EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), 0) << "movement stops at the content's edge";
  // The first event comes from setting position 0; reading the start position raised none.
  EXPECT_EQ(seen.front(), 0);
  EXPECT_FLOAT_EQ(seen.back(), 0);
}

}  // namespace
}  // namespace tilehaven
