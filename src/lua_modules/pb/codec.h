// Conversion between Lua tables and protobuf messages, shared by pb.encode/decode and pb.pack/unpack.
//
// These functions raise Lua errors directly, so they hold no objects with destructors; the
// schema they read is an installed, immutable generation kept alive by the caller's stack.
#pragma once

#include "lua_modules/pb/lua_values.h"
#include "lua_modules/pb/pb_state.h"
#include "lua_modules/pb/schema.h"

namespace tilehaven::pb {

// Whether a repeated field whose type is target holds a map.
inline bool IsMapField(const Field& field, const Type* target) {
  return target != nullptr && target->kind == TypeKind::kMap && field.type == FieldType::kMessage;
}

struct Encoder {
  lua_State* L;
  const Schema* schema;
  Options options;
  ByteBuffer* out;
  int names;  // stack index of the generation's name table
  int hooks;  // stack index of the encode hooks table
  int depth;
};

// Encodes the table at stack index table as a message of type.
void EncodeMessage(Encoder& e, const Type& type, int table);
// Encodes one field from the value at stack index value.
void EncodeField(Encoder& e, const Field& field, int value);
// Runs the encode hook of type on the value at index, if hooks are on; returns the index of the
// value to encode (a pushed result, or index). The caller restores the stack top.
int ApplyEncodeHook(Encoder& e, const Type& type, int index);

struct Decoder {
  lua_State* L;
  const Schema* schema;
  Options options;
  const char* base;  // start of the input, for 1-based offsets in messages
  int handle;        // stack index of the schema handle (caches defaults tables)
  int names;         // stack index of the generation's name table
  int hooks;         // stack index of the decode hooks table
  // Stack indices of the metatables use_default_metatable gives new arrays and maps, 0 for none.
  int array_metatable;
  int map_metatable;
  int depth;
  int chain_length;  // types whose default sub-tables are being built, against recursion
  const Type* chain[kMaxNesting];
};

// Decodes the fields in [p, end) into the table at stack index table, without defaults or hook;
// fresh tells that the table was made empty for this decode. Returns a mask of the field
// positions below 64 that are set (a fresh table holds no other fields).
uint64_t DecodeMessage(Decoder& d, const Type& type, const char* p, const char* end, int table, bool fresh);
// Decodes into a new table, applies the defaults mode and the decode hook, and pushes the result.
void PushDecoded(Decoder& d, const Type& type, const char* p, const char* end);
// Fills the freshly decoded table at stack index table according to the defaults mode; seen is
// what DecodeMessage returned for it.
void ApplyDefaults(Decoder& d, const Type& type, int table, uint64_t seen);
// Replaces the value at the stack top by the decode hook's result, if hooks are on and it is not nil.
void CallDecodeHook(Decoder& d, const Type& type);

// Pushes the cached defaults table of type (building it if needed) from the handle at stack index.
void PushDefaultsTable(lua_State* L, int handle, const Options& options, const Schema& schema, const Type& type);

// How the defaults mode applies to a type: proto3 types under "auto" copy, proto2 ones do nothing.
DefaultsMode EffectiveDefaults(const Options& options, const Type& type);

}  // namespace tilehaven::pb
