// The packer's check of a LuaBehaviour's fields in a template (ComponentFieldsCheck).
//
// `projectName` and `luaFileName` are texts; `fields` a list of {name, type, transform} and
// `table_fields` a list of {name, type, transforms}; `type` a 32-bit integer (a number the shell
// does not know is kept, and read as Node) or a field type's name; `transform` a reference to a
// node or null, `transforms` a list of those. Other keys are mistakes. That every reference
// names a node of the same template is the tree check's part.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "platform/util/json_reader.h"

namespace OrvoGameLuaFramework {

// Throws tilehaven::json::JsonShapeError naming the file and the field.
void CheckLuaBehaviourFields(const nlohmann::json& fields, const tilehaven::json::Location& at);

}  // namespace OrvoGameLuaFramework
