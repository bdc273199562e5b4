// The serialised fields of LuaBehaviour and UIEventPermeate (docs/ui-templates.md).
#include "lua_host/lua_host_component_types.h"

#include <cmath>
#include <limits>
#include <string>

#include "lua_host/LuaBehaviour.h"
#include "lua_host/UIEventPermeate.h"
#include "platform/scene_object.h"
#include "platform/templates/component_factory.h"
#include "platform/templates/serialized_fields.h"

namespace OrvoGameLuaFramework {
namespace {

using tilehaven::ReferenceTarget;
using tilehaven::SerializedFields;

// A reference that names no object becomes an empty handle, not an error.
tilehaven::Handle<tilehaven::Transform> NodeOf(const ReferenceTarget& target) {
  if (target.object == nullptr) return {};
  return target.object->transform().handle<tilehaven::Transform>();
}

// A number (any 32-bit value: one the shell does not know is kept and read as Node) or a name.
void ReadFieldType(const SerializedFields& entry, FieldType& out) {
  const tilehaven::TemplateValue* value = entry.Value("type");
  // Without a "type" key the field keeps the type it was constructed with.
  if (value == nullptr) return;
  // The range is tested before the cast narrows the number. A fraction such as 1.5 or a number
  // such as 2147483648 is not a string either, so it ends at the Fail below.
  if (value->isIntegral() && value->number() >= std::numeric_limits<std::int32_t>::min() &&
      value->number() <= std::numeric_limits<std::int32_t>::max()) {
    out = static_cast<FieldType>(static_cast<std::int32_t>(value->number()));
    return;
  }
  if (value->isString()) {
    for (std::size_t i = 0; i < kFieldTypeNames.size(); ++i) {
      if (value->text() == kFieldTypeNames[i]) {
        // The position in kFieldTypeNames is the enumerator's number: "Node" at 0 becomes 0 and
        // "HitTester" at 14 becomes 14. The table and FieldType must therefore keep the same
        // order.
        out = static_cast<FieldType>(i);
        return;
      }
    }
  }
  entry.Fail("type", "must be a field type: a 32-bit integer (0 Node ... 14 HitTester) or one of the names Node ... HitTester");
}

void ApplyLuaBehaviour(LuaBehaviour& behaviour, const SerializedFields& fields) {
  fields.Read("projectName", behaviour.projectName);
  fields.Read("luaFileName", behaviour.luaFileName);
  std::vector<SerializedFields> single = fields.Array("fields");
  // Sized in full before the loop, because the reference callbacks capture elements by reference;
  // growing the vector afterwards could move the elements and leave those references dangling.
  // Assigning also drops whatever entries the behaviour had.
  behaviour.fields.assign(single.size(), {});
  for (std::size_t i = 0; i < single.size(); ++i) {
    FieldInfo& field = behaviour.fields[i];
    single[i].Read("name", field.name);
    ReadFieldType(single[i], field.type);
    single[i].ReadReference("transform", [&field](const ReferenceTarget& target) { field.transform = NodeOf(target); });
  }
  std::vector<SerializedFields> arrays = fields.Array("table_fields");
  // Sized up front for the same reason as behaviour.fields above.
  behaviour.table_fields.assign(arrays.size(), {});
  for (std::size_t i = 0; i < arrays.size(); ++i) {
    FieldsInfo& entry = behaviour.table_fields[i];
    arrays[i].Read("name", entry.name);
    ReadFieldType(arrays[i], entry.type);
    arrays[i].ReadReferenceList("transforms", [&entry](const std::vector<ReferenceTarget>& targets) {
      // Clearing first makes the callback replace the list rather than add to it. Targets without
      // an object still add an empty handle, so positions match the template's list.
      entry.transforms.clear();
      for (const ReferenceTarget& target : targets) entry.transforms.push_back(NodeOf(target));
    });
  }
}

// Each key is spelled like the member it fills, so a template names the event by the member's
// name.
void ApplyUIEventPermeate(UIEventPermeate& permeate, const SerializedFields& fields) {
  fields.ReadCallbacks("onPointerDown", permeate.onPointerDown);
  fields.ReadCallbacks("onPointerUp", permeate.onPointerUp);
  fields.ReadCallbacks("onPointerClick", permeate.onPointerClick);
  fields.ReadCallbacks("onPointerEnter", permeate.onPointerEnter);
  fields.ReadCallbacks("onPointerExit", permeate.onPointerExit);
  fields.ReadCallbacks("onBeginDrag", permeate.onBeginDrag);
  fields.ReadCallbacks("onEndDrag", permeate.onEndDrag);
  fields.ReadCallbacks("onDrag", permeate.onDrag);
}

}  // namespace

// The strings are the names by which the factory knows the types, so changing one affects the
// templates that use it.
void RegisterLuaHostComponentTypes(tilehaven::ComponentFactory& factory) {
  factory.Register<LuaBehaviour>("LuaBehaviour", ApplyLuaBehaviour);
  // The type name here has to be the one LuaBehaviour is registered under above.
  factory.RegisterMethod("LuaBehaviour", "OnUIEventChange", &LuaBehaviour::OnUIEventChange);
  factory.Register<UIEventPermeate>("UIEventPermeate", ApplyUIEventPermeate);
}

}  // namespace OrvoGameLuaFramework
