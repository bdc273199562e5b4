// Shape checks for the JSON of scene-object templates and scenes (docs/formats.md).
//
// A template holds one object tree under "root"; a scene holds a list of trees under "objects".
// An object has a name, an active flag, a layer, components (each with a "type", an optional
// "enabled" and its serialised "fields") and children. A field value of the form
// {"ref": "path"} or {"ref": "path", "component": "Type"} refers to an object of the same
// template by its path of names from the root ("" is the root itself); in a scene the path
// starts with the name of a top-level object. The checks here cover the structure and that every
// reference resolves; what the fields of a component type mean belongs to that type.
#pragma once

#include <string_view>

#include "platform/util/result.h"

namespace tilehaven {

inline constexpr int kObjectTreeFormatVersion = 1;

Status CheckTemplateJson(std::string_view text, std::string_view source);
Status CheckSceneJson(std::string_view text, std::string_view source);

}  // namespace tilehaven
