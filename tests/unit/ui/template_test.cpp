// Templates: components with their fields, references, bound callbacks and build errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/templates/component_factory.h"
#include "platform/templates/serialized_fields.h"
#include "platform/templates/template_instantiator.h"
#include "platform/ui/button.h"
#include "platform/ui/pointer.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "ui_fixture.h"

namespace tilehaven {
namespace {

// A panel's own logic, as a shell component bound from its template would be.
class PanelLogic : public Component {
 public:
  std::string typeName() const override { return "PanelLogic"; }
  // Filled from the template's reference before Awake runs; Awake checks alive() before it looks
  // through the handle.
  Handle<Text> title;
  float speed = 0;
  std::vector<std::string> calls;
  // Stays false both when Awake has not run and when it ran without a resolved title, so a test
  // must know which of the two it is looking at.
  bool titleKnownAtAwake = false;

  void OnRetry() { calls.push_back("OnRetry"); }
  // Logged as a whole percentage with the fraction cut off, so 0.25 gives "OnVolume 25".
  void OnVolume(float v) { calls.push_back("OnVolume " + std::to_string(static_cast<int>(v * 100))); }
  void OnName(std::string name) { calls.push_back("OnName " + name); }

 protected:
  void Awake() override { titleKnownAtAwake = title.alive() && title->text == "Hello"; }
};

// SetUp calls this before a test builds a template, because types and methods are looked up by
// these names. The three methods take nothing, a float and a text, which lets the broken cases try
// missing and mismatched arguments.
void RegisterPanelLogic() {
  ComponentFactory& factory = ComponentFactory::Global();
  // The reader runs on the new component and maps template fields to members. A field name it does
  // not share with the template would be an error, as the misspelt field case shows for Text.
  factory.Register<PanelLogic>("PanelLogic", [](PanelLogic& logic, const SerializedFields& fields) {
    fields.ReadReference("title", logic.title);
    fields.Read("speed", logic.speed);
  });
  factory.RegisterMethod("PanelLogic", "OnRetry", &PanelLogic::OnRetry);
  factory.RegisterMethod("PanelLogic", "OnVolume", &PanelLogic::OnVolume);
  factory.RegisterMethod("PanelLogic", "OnName", &PanelLogic::OnName);
}

const char* kPanel = R"({
  "format": 1,
  "root": {
    "name": "Panel",
    "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
      {"type": "PanelLogic", "fields": {"title": {"ref": "title", "component": "Text"}, "speed": 0.5}}
    ],
    "children": [
      {"name": "title", "components": [
        {"type": "RectTransform", "fields": {"anchoredPosition": [0, 200], "sizeDelta": [400, 40]}},
        {"type": "Text", "fields": {"text": "Hello", "fontSize": 24, "alignment": "MiddleCenter", "color": "#FF8000"}}
      ]},
      {"name": "btn_retry", "components": [
        {"type": "RectTransform", "fields": {"sizeDelta": [200, 60]}},
        {"type": "Image", "fields": {"color": [1, 1, 1, 0.5]}},
        {"type": "Button", "fields": {"onClick": [
          {"target": {"ref": "", "component": "PanelLogic"}, "method": "OnRetry"},
          {"target": {"ref": "", "component": "PanelLogic"}, "method": "OnName", "argument": "retry"}
        ]}}
      ], "children": [
        {"name": "Text", "components": [
          {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
          {"type": "Text", "fields": {"text": "Retry", "raycastTarget": false}}
        ]}
      ]},
      {"name": "slider", "active": false, "components": [
        {"type": "RectTransform"},
        {"type": "Slider", "fields": {"minValue": 0, "maxValue": 1, "value": 3,
          "onValueChanged": [{"target": {"ref": "", "component": "PanelLogic"}, "method": "OnVolume"}]}}
      ]}
    ]
  }
})";

class TemplateTest : public test::UiTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, since the canvas below is created on the engine it prepares.
    UiTest::SetUp();
    RegisterPanelLogic();
    canvas = &MakeCanvas("StartCanvas");
  }
  SceneObject* canvas = nullptr;
};

TEST_F(TemplateTest, ButtonClickCallsTheNamedMethodsOfAnotherNode) {
  InstantiateResult result = InstantiateTemplate(kPanel, &canvas->transform(), "StartUp/Panel");
  ASSERT_TRUE(result.ok()) << result.error;
  SceneObject& panel = *result.root;
  // The root hangs under the given parent by its own name; "StartUp/Panel" serves as the label in
  // error messages and does not show up in the path.
  EXPECT_EQ(panel.transform().path(), "StartCanvas/Panel");
  auto& logic = *panel.GetComponent<PanelLogic>();
  EXPECT_TRUE(logic.titleKnownAtAwake) << "references are resolved before anything wakes";
  EXPECT_EQ(logic.speed, 0.5f);

  // Both onClick entries run in the template's order, and the second passes its fixed argument
  // "retry".
  Pointer::Click(panel.transform().Find("btn_retry")->sceneObject());
  EXPECT_EQ(logic.calls, (std::vector<std::string>{"OnRetry", "OnName retry"}));

  SceneObject& sliderObject = panel.transform().Find("slider")->sceneObject();
  EXPECT_FALSE(sliderObject.activeSelf());
  auto& slider = *sliderObject.GetComponent<Slider>();
  EXPECT_EQ(slider.value(), 1) << "the template's value is clamped to its range";
  logic.calls.clear();
  // The slider object is still inactive, yet setting its value raises the event and reaches the
  // method on the root.
  slider.SetValue(0.25f);
  EXPECT_EQ(logic.calls, (std::vector<std::string>{"OnVolume 25"})) << "the event's value reaches the method";
  slider.onValueChanged.RemoveAllListeners();
  slider.SetValue(0.5f);
  // The list was cleared before the two SetValue calls, so the second entry can only come from the
  // 0.5 set after the listeners were removed.
  EXPECT_EQ(logic.calls.size(), 2u) << "removing run-time listeners keeps the template's calls";

  const Text& title = *panel.transform().Find("title")->sceneObject().GetComponent<Text>();
  EXPECT_EQ(title.alignment, TextAnchor::MiddleCenter);
  // #FF8000 is read as bytes over 255: FF gives 1, 80 gives 128 / 255, and alpha is 1 when left
  // out.
  EXPECT_EQ(title.color, (Color{1, 128.0f / 255, 0, 1}));
}

TEST_F(TemplateTest, AnInactiveRootStaysAsleepUntilActivated) {
  std::string text = kPanel;
  // 16 is the length of the snippet searched for, including its comma, so the two have to change
  // together.
  text.replace(text.find("\"name\": \"Panel\","), 16, "\"name\": \"Panel\", \"active\": false,");
  InstantiateResult result = InstantiateTemplate(text, &canvas->transform(), "StartUp/Panel");
  ASSERT_TRUE(result.ok()) << result.error;
  auto& logic = *result.root->GetComponent<PanelLogic>();
  EXPECT_FALSE(logic.isActiveAndEnabled());
  // False here because Awake has not run yet; activation below runs it, and by then the reference
  // must be in place.
  EXPECT_FALSE(logic.titleKnownAtAwake);
  result.root->SetActive(true);
  EXPECT_TRUE(logic.titleKnownAtAwake);
}

// One edit to an otherwise valid template, together with the error it must cause.
struct BrokenCase {
  const char* what;
  std::string from, to;  // a replacement in kPanel
  // Compared as a substring, so a case can pin just the telling part. Component indices count from
  // 0: components[1] of btn_retry is its Image, after the RectTransform.
  std::string message;   // part of the error text
};

TEST_F(TemplateTest, BrokenTemplatesFailWithTheNodeAndFieldAndLeaveNothingBehind) {
  const BrokenCase cases[] = {
      {"unknown type", "\"type\": \"Image\"", "\"type\": \"Picture\"",
       "StartUp/Panel: Panel/btn_retry.components[1].type \"Picture\" is not a registered component type"},
      {"misspelt field", "\"fontSize\": 24", "\"fontsize\": 24", "Panel/title: Text.fontsize is not a field"},
      {"wrong value type", "\"speed\": 0.5", "\"speed\": \"fast\"", "Panel: PanelLogic.speed must be a number, not a text"},
      {"bad enumeration", "\"MiddleCenter\"", "\"Centre\"", "Text.alignment must be one of UpperLeft"},
      {"missing node", "{\"ref\": \"title\"", "{\"ref\": \"caption\"", "PanelLogic.title refers to \"caption\", which is not a node"},
      {"missing component", "{\"ref\": \"title\", \"component\": \"Text\"}", "{\"ref\": \"title\", \"component\": \"Button\"}",
       "refers to a Button on \"StartCanvas/Panel/title\", which has none"},
      {"unknown method", "\"method\": \"OnRetry\"", "\"method\": \"OnRetryy\"", "\"OnRetryy\" is not a registered method of PanelLogic"},
      {"argument needed", "\"method\": \"OnRetry\"", "\"method\": \"OnVolume\"",
       "OnVolume takes a float, but this event passes nothing; give an \"argument\""},
      {"argument of the wrong kind", "\"argument\": \"retry\"", "\"argument\": 3", "argument must be a text for OnName"},
      {"slash in a name", "\"name\": \"title\"", "\"name\": \"ti/tle\"", "must not hold '/'"},
      {"format", "\"format\": 1", "\"format\": 2", "document.format is 2; this build reads 1"},
      {"not JSON", "\"root\": {", "\"root\" {", "StartUp/Panel: line 3, column 10: syntax error"},
  };
  for (const BrokenCase& c : cases) {
    std::string text = kPanel;
    std::size_t at = text.find(c.from);
    // Without this check, a later edit of kPanel could leave a case with nothing to replace.
    ASSERT_NE(at, std::string::npos) << c.what;
    text.replace(at, c.from.size(), c.to);
    InstantiateResult result = InstantiateTemplate(text, &canvas->transform(), "StartUp/Panel");
    EXPECT_FALSE(result.ok()) << c.what;
    EXPECT_EQ(result.root, nullptr);
    EXPECT_NE(result.error.find(c.message), std::string::npos) << c.what << ": " << result.error;
    // Some errors show up only once nodes exist: the missing component message already names the
    // scene path StartCanvas/Panel/title. Whatever was built by then has to be gone again, which
    // also gives the next case an empty canvas.
    EXPECT_EQ(canvas->transform().childCount(), 0) << c.what;
  }
  // The failures are reported through result.error alone and must not reach the fixture's list of
  // exceptions.
  EXPECT_TRUE(Exceptions().empty());
}

TEST_F(TemplateTest, SceneObjectsReferToEachOtherByTopLevelName) {
  // A reference here starts with a top-level object's name, as in "UI/Label". Game stands before
  // UI on purpose: its reference points forward, so it resolves only if the objects are built
  // first. The reference names no component, so the Text type has to come from the handle being
  // filled.
  const char* scene = R"({"format": 1, "objects": [
    {"name": "Game", "components": [{"type": "PanelLogic", "fields": {"title": {"ref": "UI/Label"}}}]},
    {"name": "UI", "components": [{"type": "RectTransform"}, {"type": "Canvas"}, {"type": "HitTester"}],
     "children": [{"name": "Label", "components": [{"type": "RectTransform"}, {"type": "Text", "fields": {"text": "Hello"}}]}]}
  ]})";
  SceneObjectsResult result = InstantiateSceneObjects(scene, "scene.json");
  ASSERT_TRUE(result.ok()) << result.error;
  ASSERT_EQ(result.roots.size(), 2u);
  // The roots keep the document's order, so index 0 is Game. A true flag means that UI's label
  // existed, with its text set, before Game woke.
  EXPECT_TRUE(result.roots[0]->GetComponent<PanelLogic>()->titleKnownAtAwake);
}

}  // namespace
}  // namespace tilehaven
