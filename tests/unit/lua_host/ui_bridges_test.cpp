// The UI event bridges from Lua: EventTriggerManager entries and UIEventPermeate's pass-through.
#include <gtest/gtest.h>

#include "lua_fixture.h"
#include "lua_host/UIEventPermeate.h"
#include "platform/scene_object.h"
#include "platform/services/screen.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/event_trigger.h"
#include "platform/ui/hit_tester.h"
#include "platform/ui/image.h"
#include "platform/ui/pointer.h"
#include "platform/ui/rect_transform.h"

namespace tilehaven {
namespace {

// Drives simulated pointer input over a small canvas and checks which Lua callbacks run, and in
// what order. SetUp builds the canvas with its hit tester and creates the global table log;
// callbacks append to it and Log() reads it back as strings. Element places overlapping 100x100
// images at the centre, and Overlay puts a UIEventPermeate on such an image, which runs its own
// callback and then passes the event to what lies below. Creation order decides what is in front,
// so a test creates the lower elements first.
class UiBridgesTest : public test::ShellLuaTest {
 protected:
  void SetUp() override {
    ShellLuaTest::SetUp();
    canvas = &SceneObject::Create("Canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<HitTester>();
    EventSystem::EnsureCurrent();
    Run("log = {}");
  }
  // A drawn element of 100x100 at the screen's centre; later siblings lie in front.
  SceneObject& Element(SceneObject& parent, const std::string& name) {
    SceneObject& object = SceneObject::Create(name, &parent.transform());
    object.AddComponent<RectTransform>().sizeDelta = {100, 100};
    // The image makes the element a target for hits even when nothing on it handles events, which
    // the icon test relies on.
    object.AddComponent<Image>();
    return object;
  }
  Vector2 Centre() const { return canvas->GetComponent<RectTransform>()->screenRect().center(); }
  // An overlay in front of everything with a permeate that logs its own pointer downs and clicks.
  UIEventPermeate& Overlay(const std::string& name = "Overlay") {
    SceneObject& overlay = Element(*canvas, name);
    // Each call reassigns the global overlay, so after two calls it names the later one. The
    // callbacks are set through the local p and stay with their own component.
    lua->Set("overlay", &overlay);
    Run("local p = overlay:AddComponent(UIEventPermeate)\n"
        "p.onPointerDown = function() log[#log + 1] = 'overlay down' end\n"
        "p.onPointerClick = function() log[#log + 1] = 'overlay click' end");
    return *overlay.GetComponent<UIEventPermeate>();
  }
  std::vector<std::string> Log() { return Eval<std::vector<std::string>>("log"); }

  SceneObject* canvas = nullptr;
};

TEST_F(UiBridgesTest, AddEventEntriesAccumulateAndCallTheFunctionWithItsTable) {
  SceneObject& target = Element(*canvas, "Target");
  lua->Set("target", &target);
  Run(R"(
    local owner = { name = 'owner' }
    local function record(self, data) log[#log + 1] = self.name .. ' ' .. tostring(data.clickCount) .. ' ' .. tostring(data.currentHit == target) end
    EventTriggerManager.AddEvent(target, 4, record, owner)
    EventTriggerManager.AddEvent(target, 4, function(self) log[#log + 1] = 'second' end, nil)
    EventTriggerManager.AddEvent(target, 2, function() log[#log + 1] = 'down' end, owner)
    EventTriggerManager.RemoveEvent(target, 4)
  )");
  // Kind 2 fires on the press and kind 4 on the click that follows the release, so "down" is
  // logged first although it was registered last.
  Pointer::Click(Centre());
  EXPECT_EQ(Log(), (std::vector<std::string>{"down", "owner 1 true", "second"})) << "RemoveEvent leaves every entry";
  // Two entries of kind 4 and one of kind 2: adding a kind again appends an entry instead of
  // replacing the earlier one.
  EXPECT_EQ(target.GetComponent<EventTrigger>()->triggers.size(), 3u);

  // The second call covers an object that never had a trigger.
  Run("EventTriggerManager.ClearEvent(target); EventTriggerManager.ClearEvent(Engine.SceneObject.New('plain'))");
  ASSERT_NE(target.GetComponent<EventTrigger>(), nullptr) << "the trigger stays, empty";
  EXPECT_TRUE(target.GetComponent<EventTrigger>()->triggers.empty());
  Pointer::Click(Centre());
  // The log is not cleared between the clicks, so still having three lines means the second click
  // called nothing.
  EXPECT_EQ(Log().size(), 3u);
  // 17 is the first number past the valid range.
  EXPECT_EQ(ErrorOf("EventTriggerManager.AddEvent(target, 17, print, nil)"), "EventTriggerManager.AddEvent: 17 is no event kind (0 to 16)");
}

TEST_F(UiBridgesTest, ALuaErrorInAnEventFunctionEndsThatDeliveryOnly) {
  SceneObject& target = Element(*canvas, "Target");
  lua->Set("target", &target);
  Run(R"(
    local failed = false
    EventTriggerManager.AddEvent(target, 4, function() if not failed then failed = true error('click broke') end end, nil)
    EventTriggerManager.AddEvent(target, 4, function() log[#log + 1] = 'after' end, nil)
  )");
  Pointer::Click(Centre());
  // The first entry raises its error before the second gets its turn, so "after" is missing for
  // this click.
  EXPECT_TRUE(Log().empty());
  // An assertion rather than an expectation, because the next line indexes the first exception.
  ASSERT_FALSE(Exceptions().empty());
  EXPECT_NE(Exceptions()[0].condition.find("click broke"), std::string::npos);
  Pointer::Click(Centre());
  // The upvalue failed is now true, so the first entry returns quietly and the second runs: the
  // error did not remove either entry.
  EXPECT_EQ(Log(), std::vector<std::string>{"after"});
}

TEST_F(UiBridgesTest, APermeatePassesAPointerDownToTheButtonBelow) {
  SceneObject& button = Element(*canvas, "Button");
  button.AddComponent<Button>();
  lua->Set("button", &button);
  Run("EventTriggerManager.AddEvent(button, 2, function() log[#log + 1] = 'button down' end, nil)");
  Overlay();
  Pointer::Press(Centre());
  Pointer::Release(Centre());
  // The overlay's own callback runs before the event is passed on. The passed click leaves no line
  // because the button logs kind 2 only.
  EXPECT_EQ(Log(), (std::vector<std::string>{"overlay down", "button down", "overlay click"}));
}

TEST_F(UiBridgesTest, AChildNamedLikeTheOverlayIsSkipped) {
  SceneObject& below = Element(*canvas, "Below");
  lua->Set("below", &below);
  Run("EventTriggerManager.AddEvent(below, 2, function() log[#log + 1] = 'below down' end, nil)");
  UIEventPermeate& overlay = Overlay();
  SceneObject& twin = Element(overlay.sceneObject(), "Overlay");
  lua->Set("twin", &twin);
  Run("EventTriggerManager.AddEvent(twin, 2, function() log[#log + 1] = 'twin down' end, nil)");
  // The twin lies in front of the overlay; an event the overlay receives as the hit element
  // skips it by name and goes to the element below.
  PointerEventData data;
  data.position = Centre();
  // A real press would hit the twin, which is in front as a child of the overlay. The test
  // therefore fills in the hit by hand and calls the handler directly.
  data.pointerCurrentRaycast.sceneObject = overlay.sceneObject().handle();
  overlay.OnPointerDown(data);
  EXPECT_EQ(Log(), (std::vector<std::string>{"overlay down", "below down"}));
}

TEST_F(UiBridgesTest, NothingBelowTheOverlayGetsNothing) {
  Overlay();
  Pointer::Press(Centre());
  Pointer::Release(Centre());
  // With no other element at this point the overlay still runs its own callbacks, and the pass
  // ends without an exception.
  EXPECT_EQ(Log(), (std::vector<std::string>{"overlay down", "overlay click"}));
  EXPECT_TRUE(Exceptions().empty());
}

TEST_F(UiBridgesTest, APassedClickReachesOnlyAnElementThatHandlesClicksItself) {
  SceneObject& button = Element(*canvas, "Button");
  button.AddComponent<Button>();
  lua->Set("button", &button);
  Run("EventTriggerManager.AddEvent(button, 4, function() log[#log + 1] = 'button click' end, nil)");
  Element(button, "Icon");  // a plain image inside the button, in front of it
  Overlay();
  Pointer::Press(Centre());
  // The click is passed to the frontmost element below, the icon, and does not climb to its
  // parent, so the button's entry stays silent.
  Pointer::Release(Centre());
  EXPECT_EQ(Log(), (std::vector<std::string>{"overlay down", "overlay click"})) << "the icon got the click and did nothing";
}

TEST_F(UiBridgesTest, StackedOverlaysNeverPassAnEventInACircle) {
  Element(*canvas, "Bottom");
  // The two names differ, so skipping elements that share the overlay's name cannot be what stops
  // the circle here.
  Overlay("First");
  Overlay("Second");
  Pointer::Press(Centre());
  Pointer::Release(Centre());
  // Second logs and passes to First, which logs and must not hand the event back to Second. That
  // makes one line per overlay for the press and one for the click.
  EXPECT_EQ(Log(), (std::vector<std::string>{"overlay down", "overlay down", "overlay click", "overlay click"}));
  EXPECT_TRUE(Exceptions().empty());
}

TEST_F(UiBridgesTest, CallbackFieldsReadBackAndClear) {
  UIEventPermeate& overlay = Overlay();
  EXPECT_TRUE(Eval<bool>("type(overlay:GetComponent(UIEventPermeate).onPointerDown) == 'function'"));
  // A callback that was never assigned reads as nil, not as an empty list.
  EXPECT_TRUE(Eval<bool>("overlay:GetComponent(UIEventPermeate).onDrag == nil"));
  Run("overlay:GetComponent(UIEventPermeate).onPointerDown = nil");
  // Assigning nil from Lua empties the list on the C++ side too.
  EXPECT_EQ(overlay.onPointerDown.listenerCount(), 0u);
  // The position lies far off the screen, so there is nothing below to receive the event and only
  // the overlay's own callback can log.
  Run("local d = Engine.EventSystems.PointerEventData.New() d.position = { x = -1000, y = -1000 }\n"
      "overlay:GetComponent(UIEventPermeate):OnPointerClick(d)");
  // Clearing onPointerDown left onPointerClick in place.
  EXPECT_EQ(Log(), std::vector<std::string>{"overlay click"});
}

}  // namespace
}  // namespace tilehaven
