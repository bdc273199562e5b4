// Shape and reference checks of template and scene JSON.
#include <gtest/gtest.h>

#include "platform/bundle/object_tree_format.h"

namespace tilehaven {
namespace {

// Holds the accepted forms of a reference: a direct child, a nested path, the empty path for the
// root itself, and one inside an array. Where a component is named as well, the object must carry
// it: "Bar" has both the Slider and the RectTransform asked for.
constexpr const char* kPanel = R"({
  "format": 1,
  "root": {
    "name": "StartUpPanel", "active": true, "layer": 5,
    "components": [{"type": "RectTransform", "fields": {"size": [640, 360]}},
                   {"type": "StartUpPanel", "fields": {"bar": {"ref": "Bar", "component": "Slider"},
                                                        "label": {"ref": "Bar/Label"}, "self": {"ref": ""},
                                                        "list": [{"ref": "Bar", "component": "RectTransform"}]}}],
    "children": [
      {"name": "Bar", "components": [{"type": "RectTransform"}, {"type": "Slider", "enabled": false}],
       "children": [{"name": "Label", "active": false, "components": [{"type": "Text", "fields": {"text": "加载中"}}]}]}
    ]
  }
})";

TEST(ObjectTreeFormat, AcceptsAWellFormedTemplate) {
  Status status = CheckTemplateJson(kPanel, "StartUp/StartUpPanel.json");
  EXPECT_TRUE(status.ok()) << status.error();
  // The smallest valid template: format and a named root. Everything else about an object may be
  // left out.
  EXPECT_TRUE(CheckTemplateJson(R"({"format": 1, "root": {"name": "Empty"}})", "t").ok());
}

TEST(ObjectTreeFormat, TemplateErrors) {
  // Each row pairs a template broken in one place with a part of the expected error. Messages
  // spell out the path to the fault, as in root.children[0].active for the first child. Misspelled
  // keys such as "field" are errors too, so a typing mistake cannot silently drop data. In the
  // Image row the empty path does resolve, to the root "a", and the check fails only because that
  // object has no such component.
  const std::pair<const char*, const char*> table[] = {
      {R"({"root": {"name": "a"}})", "\"format\" is missing"},
      {R"({"format": 2, "root": {"name": "a"}})", "\"format\" is 2"},
      {R"({"format": 1})", "\"root\" is missing"},
      {R"({"format": 1, "root": {"name": "a"}, "extra": 1})", "\"extra\" is not a known key"},
      {R"({"format": 1, "root": {}})", "\"root.name\" is missing"},
      {R"({"format": 1, "root": {"name": "a/b"}})", "\"root.name\" must not hold '/'"},
      {R"({"format": 1, "root": {"name": "a", "layer": "UI"}})", "\"root.layer\" should be an integer"},
      {R"({"format": 1, "root": {"name": "a", "children": [{"name": "b", "active": 1}]}})",
       "\"root.children[0].active\" should be true or false"},
      {R"({"format": 1, "root": {"name": "a", "components": [{"fields": {}}]}})",
       "\"root.components[0].type\" must name the component type"},
      {R"({"format": 1, "root": {"name": "a", "components": [{"type": "T", "fields": []}]}})",
       "\"root.components[0].fields\" should be an object"},
      {R"({"format": 1, "root": {"name": "a", "components": [{"type": "T", "field": {}}]}})",
       "\"root.components[0].field\" is not a known key"},
      {R"({"format": 1, "root": {"name": "a", "components": [{"type": "T", "fields": {"x": {"ref": "Missing"}}}]}})",
       "\"root.components[0].fields.x\" refers to \"Missing\", which is not an object here"},
      {R"({"format": 1, "root": {"name": "a", "components": [{"type": "T", "fields": {"x": {"ref": "", "component": "Image"}}}]}})",
       "refers to a Image on \"\", which has none"},
      {R"({"format": 1, "root": {"name": "a", "components": [{"type": "T", "fields": {"x": {"ref": 3}}}]}})",
       "\"root.components[0].fields.x.ref\" should be text"},
  };
  for (const auto& [text, expected] : table) {
    Status status = CheckTemplateJson(text, "t.json");
    ASSERT_FALSE(status.ok()) << text;
    EXPECT_NE(status.error().find(expected), std::string::npos) << status.error();
    // A match at position 0 means that the message starts with the name passed as the second
    // argument, so callers need not add the file name themselves.
    EXPECT_EQ(status.error().rfind("t.json: ", 0), 0u) << status.error();
  }
}

TEST(ObjectTreeFormat, ScenesReferToObjectsFromTheirTopLevelNames) {
  // "Game" refers into the tree of another top-level object, so references in a scene are resolved
  // against all of its objects and not just the one holding the component. The path starts with
  // the top-level name "StartCanvas".
  const char* scene = R"({"format": 1, "objects": [
      {"name": "StartCanvas", "children": [{"name": "Panel"}]},
      {"name": "Game", "components": [{"type": "Game", "fields": {"canvas": {"ref": "StartCanvas/Panel"}}}]}]})";
  Status status = CheckSceneJson(scene, "Start.scene.json");
  EXPECT_TRUE(status.ok()) << status.error();

  Status bad =
      CheckSceneJson(R"({"format": 1, "objects": [{"name": "A", "components": [{"type": "T", "fields": {"r": {"ref": "Panel"}}}]}]})", "s");
  // The only object in this scene is "A", so "Panel" leads nowhere. The error has to quote the
  // path that could not be resolved.
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("refers to \"Panel\""), std::string::npos) << bad.error();
  EXPECT_FALSE(CheckSceneJson(R"({"format": 1})", "s").ok());
  // Templates and scenes are not interchangeable: a template's "root" does not stand in for the
  // "objects" a scene needs.
  EXPECT_FALSE(CheckSceneJson(R"({"format": 1, "root": {"name": "a"}})", "s").ok());
}

}  // namespace
}  // namespace tilehaven
