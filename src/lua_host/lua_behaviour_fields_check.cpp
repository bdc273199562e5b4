// Shape checks of LuaBehaviour's serialised fields, for tilehaven-pack.
#include "lua_host/lua_behaviour_fields_check.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "lua_host/LuaBehaviour.h"

namespace OrvoGameLuaFramework {
namespace {

namespace json = tilehaven::json;

// Needs a text "ref" and allows one more key, a text "component". So {"ref": "a", "component":
// "B"} passes, while {"ref": "a", "index": 1} does not.
bool IsReference(const nlohmann::json& value) {
  if (!value.is_object() || !value.contains("ref") || !value["ref"].is_string()) return false;
  for (const auto& [key, item] : value.items()) {
    if (key != "ref" && !(key == "component" && item.is_string())) return false;
  }
  return true;
}

void CheckNode(const nlohmann::json& value, const json::Location& at) {
  if (!value.is_null() && !IsReference(value)) at.Fail("must be a reference to a node {\"ref\": \"path\"} or null");
}

void CheckType(const nlohmann::json& entry, const json::Location& at) {
  // The type is optional: a missing key and an explicit null both pass.
  if (!entry.contains("type") || entry["type"].is_null()) return;
  const nlohmann::json& type = entry["type"];
  json::Location here = at.Key("type");
  if (type.is_number_integer()) {
    // Read as 64 bits before the range test, so 2147483648 is seen as itself and refused instead
    // of wrapping to a negative 32-bit number.
    auto value = type.get<std::int64_t>();
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
      here.Fail("is out of the 32-bit range: " + std::to_string(value));
    }
    return;
  }
  if (type.is_string()) {
    // The names come from kFieldTypeNames, the same table ReadFieldType searches when a template
    // is loaded, and must match exactly, including case.
    for (std::string_view name : kFieldTypeNames) {
      if (type.get<std::string>() == name) return;
    }
    here.Fail("\"" + type.get<std::string>() + "\" is not a field type (Node, SceneObject, Text, ... HitTester, or a number)");
  }
  here.Fail("must be a field type: an integer or a name");
}

// Shared by both lists, which differ only in the key of their nodes and in checkNodes, the check
// applied to that key's value.
template <class CheckNodes>
void CheckEntries(const nlohmann::json& fields, const char* key, const char* nodesKey, const json::Location& at, CheckNodes checkNodes) {
  const nlohmann::json* entries = json::FindArray(fields, key, at);
  // Without a list there is nothing to check.
  if (entries == nullptr) return;
  json::Location list = at.Key(key);
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const nlohmann::json& entry = (*entries)[i];
    json::Location here = list.Index(i);
    json::RequireObject(entry, here);
    // Only this list's own nodes key is allowed, so "transforms" inside an entry of "fields" is a
    // mistake.
    json::RejectUnknownKeys(entry, {"name", "type", nodesKey}, here);
    std::string name;
    json::Read(entry, "name", here, name);
    CheckType(entry, here);
    if (entry.contains(nodesKey)) checkNodes(entry[nodesKey], here.Key(nodesKey));
  }
}

}  // namespace

void CheckLuaBehaviourFields(const nlohmann::json& fields, const json::Location& at) {
  json::RejectUnknownKeys(fields, {"projectName", "luaFileName", "fields", "table_fields"}, at);
  // Only a target for the reads, which are made for their checks; the second overwrites the first
  // and neither value is used.
  std::string text;
  json::Read(fields, "projectName", at, text);
  json::Read(fields, "luaFileName", at, text);
  CheckEntries(fields, "fields", "transform", at, CheckNode);
  CheckEntries(fields, "table_fields", "transforms", at, [](const nlohmann::json& nodes, const json::Location& where) {
    // A null list passes, just as CheckNode accepts null for a single node and for each item
    // below.
    if (nodes.is_null()) return;
    if (!nodes.is_array()) where.Fail("must be a list of references to nodes");
    for (std::size_t i = 0; i < nodes.size(); ++i) CheckNode(nodes[i], where.Index(i));
  });
}

}  // namespace OrvoGameLuaFramework
