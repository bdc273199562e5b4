// Delivery with and without bubbling, the pointer event sequence and event triggers.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/event_delivery.h"
#include "platform/ui/event_trigger.h"
#include "platform/ui/pointer.h"
#include "ui_fixture.h"

namespace tilehaven {
namespace {

using Journal = std::vector<std::string>;

// Records the events of the kinds it is given.
class Recorder : public Component, public UiEventHandler {
 public:
  // The journal is held by reference, so several recorders can write into one list and a test can
  // compare the order of events across objects. It has to outlive the recorder.
  Recorder(Journal& journal, std::set<EventKind> kinds) : journal_(journal), kinds_(std::move(kinds)) {}
  std::string typeName() const override { return "Recorder"; }
  bool HandlesEvent(EventKind kind) const override { return kinds_.contains(kind); }
  void OnUiEvent(EventKind kind, BaseEventData& data) override {
    std::string entry = name() + ":" + std::string(EventKindName(kind));
    // The click count is added to clicks alone, which gives entries such as
    // "Button:PointerClickx2". Other kinds stay plain, so their expected entries do not depend on
    // the count.
    if (auto* pointer = dynamic_cast<PointerEventData*>(&data); pointer != nullptr && kind == EventKind::PointerClick) {
      entry += "x" + std::to_string(pointer->clickCount);
    }
    // The entry is written before the throw, so the journal also shows handlers that failed.
    journal_.push_back(entry);
    if (throwOn == kind) throw std::runtime_error("handler failed");
  }
  // While this is empty it equals no kind, so a recorder throws just when a test asks for it.
  std::optional<EventKind> throwOn;

 private:
  Journal& journal_;
  std::set<EventKind> kinds_;
};

const std::set<EventKind> kClickKinds = {EventKind::PointerEnter, EventKind::PointerExit, EventKind::PointerDown, EventKind::PointerUp,
                                         EventKind::PointerClick};

class EventSystemTest : public test::UiTest {
 protected:
  Journal journal;
};

TEST_F(EventSystemTest, DirectDeliveryStaysOnTheObjectAndHierarchyDeliveryFindsTheNearestHandler) {
  SceneObject& canvas = MakeCanvas("Canvas");
  SceneObject& parent = MakeImage(canvas, "Parent");
  parent.AddComponent<Recorder>(journal, std::set<EventKind>{EventKind::PointerClick, EventKind::PointerDown});
  SceneObject& middle = MakeImage(parent, "Middle");
  middle.AddComponent<Recorder>(journal, std::set<EventKind>{EventKind::PointerDown});
  SceneObject& leaf = MakeImage(middle, "Leaf");
  PointerEventData data;

  // Execute looks at the given object alone and answers whether something there handled the event.
  EXPECT_FALSE(EventDelivery::Execute(leaf, data, EventKind::PointerClick));
  EXPECT_TRUE(journal.empty()) << "no bubbling: the leaf has no click handler, so nothing runs";
  // The search starts at the leaf and climbs. Middle listens for presses but not for clicks, so
  // the click passes it and reaches Parent, while the press on the next line stops at Middle. The
  // return value is the object that handled the event.
  EXPECT_EQ(EventDelivery::ExecuteHierarchy(&leaf, data, EventKind::PointerClick), &parent);
  EXPECT_EQ(EventDelivery::ExecuteHierarchy(&leaf, data, EventKind::PointerDown), &middle);
  // The click shows x0 because the event data is fresh and no real press has counted anything into
  // it.
  EXPECT_EQ(journal, (Journal{"Parent:PointerClickx0", "Middle:PointerDown"}));
  EXPECT_EQ(EventDelivery::GetEventHandler(&leaf, EventKind::Scroll), nullptr);

  // Disabled handlers do not count.
  middle.GetComponent<Recorder>()->SetEnabled(false);
  EXPECT_EQ(EventDelivery::GetEventHandler(&leaf, EventKind::PointerDown), &parent);
}

TEST_F(EventSystemTest, AThrowingHandlerIsReportedAndTheOthersStillRun) {
  SceneObject& canvas = MakeCanvas("Canvas");
  SceneObject& target = MakeImage(canvas, "Target");
  // Two recorders sit on one object and the first one throws, so the second entry in the journal
  // proves that delivery went on.
  target.AddComponent<Recorder>(journal, std::set<EventKind>{EventKind::Submit}).throwOn = EventKind::Submit;
  target.AddComponent<Recorder>(journal, std::set<EventKind>{EventKind::Submit});
  BaseEventData data;
  // A handler that throws still counts as having handled the event, so the result is true.
  EXPECT_TRUE(EventDelivery::Execute(target, data, EventKind::Submit));
  EXPECT_EQ(journal, (Journal{"Target:Submit", "Target:Submit"}));
  ASSERT_EQ(Exceptions().size(), 1u);
  EXPECT_EQ(Exceptions()[0].condition, "handler failed");
  // The report names the component type, the event kind and the object's path in the scene, which
  // is what leads back to the failing handler.
  EXPECT_NE(Exceptions()[0].stackTrace.find("Recorder Submit (Canvas/Target)"), std::string::npos) << Exceptions()[0].stackTrace;
}

TEST_F(EventSystemTest, PressAndReleaseOverTheSameHandlerClicksAndHoverGoesUpTheChain) {
  SceneObject& canvas = MakeCanvas("Canvas");
  SceneObject& button = MakeImage(canvas, "Button", {}, {200, 100});
  button.AddComponent<Recorder>(journal, kClickKinds);
  SceneObject& label = MakeImage(button, "Label", {}, {50, 50});
  // The label takes hover events but no presses, so a press on it has to climb to the button,
  // while entering it is noted on both.
  label.AddComponent<Recorder>(journal, std::set<EventKind>{EventKind::PointerEnter, EventKind::PointerExit});
  SceneObject& other = MakeImage(canvas, "Other", {400, 0}, {100, 100});
  other.AddComponent<Recorder>(journal, kClickKinds);

  // An element at offset zero has its centre at (640, 360). The label therefore spans x 615 to
  // 665, the button 540 to 740, and Other, shifted by 400, 990 to 1090. Enter events run from the
  // innermost object outwards.
  Pointer::Move({640, 360});
  EXPECT_EQ(journal, (Journal{"Label:PointerEnter", "Button:PointerEnter"}));
  journal.clear();
  Pointer::Click({640, 360});
  EXPECT_EQ(journal, (Journal{"Button:PointerDown", "Button:PointerUp", "Button:PointerClickx1"}));
  journal.clear();
  // x 630 is still on the label, so the small move causes no hover events. The second click lands
  // on the same handler shortly after the first, which raises the count to 2.
  Pointer::Click({630, 360});
  EXPECT_EQ(journal.back(), "Button:PointerClickx2") << "a second press soon after counts as a double click";
  journal.clear();

  // Moving within the button leaves only the label; pressing then releasing elsewhere: no click.
  Pointer::Move({720, 360});
  EXPECT_EQ(journal, (Journal{"Label:PointerExit"}));
  journal.clear();
  Pointer::Press({720, 360});
  // The release first moves the pointer, so the exit and enter events come before PointerUp.
  // PointerUp still goes to the button, where the press began, but the object now under the
  // pointer is Other, so no click follows.
  Pointer::Release({1040, 360});
  EXPECT_EQ(journal, (Journal{"Button:PointerDown", "Button:PointerExit", "Other:PointerEnter", "Button:PointerUp"}));
  // The event system keeps one set of pointer data between calls. After the release it still knows
  // what lies under the pointer but has let go of the pressed object.
  const PointerEventData& data = EventSystem::current()->pointerData();
  EXPECT_EQ(data.currentHit(), &other);
  EXPECT_FALSE(data.pointerPress.alive());
}

TEST_F(EventSystemTest, DragBeginsPastTheThresholdAndEndsWithDropAndEndDrag) {
  SceneObject& canvas = MakeCanvas("Canvas");
  SceneObject& source = MakeImage(canvas, "Source", {-200, 0}, {100, 100});
  source.AddComponent<Recorder>(
      journal, std::set<EventKind>{EventKind::PointerDown, EventKind::PointerUp, EventKind::PointerClick,
                                   EventKind::InitializePotentialDrag, EventKind::BeginDrag, EventKind::Drag, EventKind::EndDrag});
  SceneObject& target = MakeImage(canvas, "Target", {200, 0}, {100, 100});
  target.AddComponent<Recorder>(journal, std::set<EventKind>{EventKind::Drop});

  // Source is shifted by -200, so its centre is at x 440; Target's is at 840. The press at once
  // announces a possible drag, before any movement.
  Pointer::Press({440, 360});
  Pointer::Move({445, 360});
  EXPECT_EQ(journal, (Journal{"Source:PointerDown", "Source:InitializePotentialDrag"})) << "5 px: below the 10 px threshold";
  // 600 is 160 px from the press, well past the threshold, so this one move causes both BeginDrag
  // and the first Drag. The next move adds the second Drag.
  Pointer::Move({600, 360});
  Pointer::Move({840, 360});
  EXPECT_EQ(EventSystem::current()->pointerData().pressPosition, (Vector2{440, 360}));
  // delta covers the last move alone, 840 - 600 = 240, while pressPosition stays where the button
  // went down.
  EXPECT_EQ(EventSystem::current()->pointerData().delta, (Vector2{240, 0}));
  Pointer::Release({840, 360});
  // The order at the end is fixed: PointerUp on the source, Drop on the object under the pointer,
  // then EndDrag on the source. Source also listens for clicks, and the missing entry shows that
  // this drag does not end in one.
  EXPECT_EQ(journal, (Journal{"Source:PointerDown", "Source:InitializePotentialDrag", "Source:BeginDrag", "Source:Drag", "Source:Drag",
                              "Source:PointerUp", "Target:Drop", "Source:EndDrag"}));
}

TEST_F(EventSystemTest, EventTriggerRunsItsEntriesOfTheKindInOrderAndAFailureEndsThatDelivery) {
  SceneObject& canvas = MakeCanvas("Canvas");
  SceneObject& target = MakeImage(canvas, "Target");
  auto& trigger = target.AddComponent<EventTrigger>();
  // The listeners write into the fixture's journal, so it shows the order across entries as well
  // as within one.
  trigger.AddEntry(EventKind::PointerClick).callback.AddListener([this](BaseEventData&) { journal.push_back("first"); });
  trigger.AddEntry(EventKind::PointerDown).callback.AddListener([this](BaseEventData&) { journal.push_back("down"); });
  auto& second = trigger.AddEntry(EventKind::PointerClick).callback;
  second.AddListener([this](BaseEventData& data) {
    // The callback receives the base type; the cast by reference throws if the event carries no
    // pointer data. The x is 640 because Click(target) aims at the target's centre, which lies at
    // offset zero.
    journal.push_back("second at " + std::to_string(static_cast<int>(dynamic_cast<PointerEventData&>(data).position.x)));
  });
  second.AddListener([this](BaseEventData&) { journal.push_back("second, listener 2"); });
  Pointer::Click(target);
  // The press is a delivery of its own and comes first, although its entry was added between the
  // two click entries. Within the click, entries run in the order they were added, and so do the
  // listeners inside each.
  EXPECT_EQ(journal, (Journal{"down", "first", "second at 640", "second, listener 2"}));
  // A trigger handles just the kinds it has entries for, so a scroll would pass it by on the way
  // up.
  EXPECT_FALSE(trigger.HandlesEvent(EventKind::Scroll));

  journal.clear();
  // Entry 0 is the first click entry. The throwing listener is added behind the one that writes
  // "first", so that one still runs, but the second click entry is not reached. This differs from
  // two separate components on one object, where the others carry on.
  trigger.triggers[0].callback.AddListener([](BaseEventData&) { throw std::runtime_error("lua error"); });
  Pointer::Click(target);
  EXPECT_EQ(journal, (Journal{"down", "first"})) << "the failure ends the delivery of this click";
  EXPECT_EQ(Exceptions().size(), 1u);
  journal.clear();
  // This removes the recording listener along with the throwing one, which is why "first" is
  // absent from the next journal.
  trigger.triggers[0].callback.RemoveAllListeners();
  Pointer::Click(target);
  EXPECT_EQ(journal, (Journal{"down", "second at 640", "second, listener 2"})) << "later events are delivered normally";
}

TEST_F(EventSystemTest, ClickingAnObjectGoesToWhateverIsInFrontOfItsCentre) {
  SceneObject& canvas = MakeCanvas("Canvas");
  SceneObject& button = MakeImage(canvas, "Button");
  int clicks = 0;
  button.AddComponent<Button>().onClick.AddListener([&clicks] { ++clicks; });
  // Dialog is a later sibling and 400 px wide and high around the same centre, so it lies in front
  // of the button there.
  SceneObject& dialog = MakeImage(canvas, "Dialog", {}, {400, 400});
  Pointer::Click(button);
  EXPECT_EQ(clicks, 0) << "the dialog covers the button";
  dialog.SetActive(false);
  Pointer::Click(button);
  EXPECT_EQ(clicks, 1);
  auto& group = canvas.AddComponent<CanvasGroup>();
  // The group sits on the canvas, yet it reaches the button below it. The button's own flag is
  // still on at this point, so both have to allow the click.
  group.interactable = false;
  Pointer::Click(button);
  EXPECT_EQ(clicks, 1) << "a canvas group above switches interaction off";
  group.interactable = true;
  button.GetComponent<Button>()->interactable = false;
  Pointer::Click(button);
  EXPECT_EQ(clicks, 1);
  Pointer::Press(button);
  // The press above holds even though the button is not interactable, so a second one is refused.
  // The release that follows frees the pointer for the last check.
  EXPECT_THROW(Pointer::Press(button), std::logic_error) << "a press while pressed is misuse";
  Pointer::Release();
  // An object without a place in the UI has no centre to aim at, and asking for a click on it is
  // an error of its own.
  EXPECT_THROW(Pointer::Click(SceneObject::Create("NotUi")), std::invalid_argument);
}

}  // namespace
}  // namespace tilehaven
