// Registration of the "pb" functions, grouped by file, into the module table at the stack top.
#pragma once

extern "C" {
#include <lua.h>
}

#include "lua_modules/pb/schema.h"

namespace tilehaven::pb {

void RegisterSchemaFunctions(lua_State* L);      // load, loadfile, clear
void RegisterCodecFunctions(lua_State* L);       // encode, decode, pack, unpack
void RegisterSettingFunctions(lua_State* L);     // option, hook, encode_hook, defaults
void RegisterIntrospectFunctions(lua_State* L);  // types, type, fields, field, enum, typefmt

// The live message (or map entry) type named by argument arg, or nullptr.
const Type* FindMessageType(const Schema& schema, lua_State* L, int arg);

}  // namespace tilehaven::pb
