// Shape checks for the JSON of scene-object templates and scenes (docs/formats.md).
//
// A template holds one object tree under "root"; a scene holds a list of trees under "objects".
// An object has a name, an active flag, a layer, components (each with a "type", an optional
// "enabled" and its serialised "fields") and children. A field value of the form
// {"ref": "path"} or {"ref": "path", "component": "Type"} refers to an object of the same
// template by its path of names from the root ("" is the root itself); in a scene the path
// starts with the name of a top-level object. The checks here cover the structure and that every
// reference resolves; what the fields of a component type mean belongs to that type, which may
// hand in a check of its own (the packer does, for the types whose fields have a fixed shape).
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "platform/util/json_reader.h"
#include "platform/util/result.h"

namespace tilehaven {

inline constexpr int kObjectTreeFormatVersion = 1;

// Checks one component's "fields" object; throws json::JsonShapeError naming the field.
using ComponentFieldsCheck = std::function<void(const nlohmann::json& fields, const json::Location& at)>;
// By component type name.
using ComponentFieldsChecks = std::map<std::string, ComponentFieldsCheck, std::less<>>;

Status CheckTemplateJson(std::string_view text, std::string_view source, const ComponentFieldsChecks& checks = {});
Status CheckSceneJson(std::string_view text, std::string_view source, const ComponentFieldsChecks& checks = {});

}  // namespace tilehaven
