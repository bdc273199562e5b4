// Registration of the "pb" functions, grouped by file, into the module table at the stack top.
#pragma once

extern "C" {
#include <lua.h>
}

#include "lua_modules/pb/lua_values.h"
#include "lua_modules/pb/schema.h"

namespace tilehaven::pb {

void RegisterSchemaFunctions(lua_State* L);      // load, loadfile, clear
void RegisterCodecFunctions(lua_State* L);       // encode, decode, pack, unpack
void RegisterSettingFunctions(lua_State* L);     // option, hook, encode_hook, defaults
void RegisterIntrospectFunctions(lua_State* L);  // types, type, fields, field, enum, typefmt

// pb.decode of data that the caller has checked and keeps alive, as the type named by argument
// 1, into a new table; pushes the result. Used by pb.unsafe.
int DecodeView(lua_State* L, const DataView& data);

// The live message (or map entry) type named by argument arg, or nullptr.
const Type* FindMessageType(const Schema& schema, lua_State* L, int arg);

}  // namespace tilehaven::pb
