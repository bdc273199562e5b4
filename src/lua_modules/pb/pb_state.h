// The per-Lua-state pb state: options, the installed schema generation, hooks and caches.
//
// A `pb.State` userdata holds the options; its environment table holds [1] the installed schema
// handle, [2] the decode hooks and [3] the encode hooks (both keyed by full type name), and the
// other StateSlots. A `pb.Schema` handle owns one schema generation; its environment table
// caches the defaults tables of that generation, keyed by type address, so a cache can never
// outlive its types.
#pragma once

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "lua_modules/pb/schema.h"

namespace tilehaven::pb {

enum class Int64Mode : uint8_t { kNumber, kString, kHexString };
enum class DefaultsMode : uint8_t { kAuto, kNone, kCopy, kMetatable };

struct Options {
  bool enum_as_value = false;
  Int64Mode int64 = Int64Mode::kNumber;
  DefaultsMode defaults = DefaultsMode::kAuto;
  bool decode_default_array = false;
  bool decode_default_message = false;
  bool encode_default_values = false;
  bool encode_order = false;
  bool decode_hooks = false;
  bool encode_hooks = false;
};

// The last type name an encode or decode looked up, so repeated calls skip the hash lookup.
// Lua 5.1 interns every string, so while the state's kSlotTypeName anchors the name string, a
// name argument is the same text exactly when it is the same pointer. Valid only for the
// generation it was filled in.
struct TypeCache {
  uint64_t generation = 0;
  const Type* type = nullptr;
  const char* name = nullptr;
};

struct State {
  Options options;
  uint64_t generation = 1;  // bumped whenever a schema is installed
  TypeCache type_cache;
  bool spare_busy = false;  // the buffer in kSlotSpareBuffer is in use by a running encode
};

// kSlotNames holds the name table of the installed generation, next to its handle; the two
// metatable slots hold what pb.defaults("*array", t) and pb.defaults("*map", t) set.
enum StateSlot {
  kSlotSchema = 1,
  kSlotDecodeHooks = 2,
  kSlotEncodeHooks = 3,
  kSlotSpareBuffer = 4,
  kSlotNames = 5,
  kSlotTypeName = 6,
  kSlotArrayMetatable = 7,
  kSlotMapMetatable = 8,
};
inline constexpr int kStateSlotCount = 8;
enum HandleSlot { kHandleDefaults = 2 };

inline constexpr int kMaxNesting = 100;

// Pushes the current state, creating a fresh one when none is installed, and returns it.
State* PushState(lua_State* L);
// Pushes the schema handle installed in the state at state_index and returns its schema.
Schema* PushSchema(lua_State* L, int state_index);
// Pushes one slot of the schema handle's environment (the defaults cache).
void PushHandleSlot(lua_State* L, int handle_index, HandleSlot slot);
// Pushes one of the state's environment slots (the hooks tables).
void PushStateSlot(lua_State* L, int state_index, StateSlot slot);

// Pushes a new, empty schema handle; the returned slot receives the owned schema.
Schema** PushSchemaHandle(lua_State* L);
// Installs the schema handle at handle_index into the state at state_index, building its names.
void InstallSchema(lua_State* L, int state_index, int handle_index);
// Drops the defaults tables cached for the state's schema (after an option change).
void ResetDefaultsCache(lua_State* L, int state_index);

// Registers the pb.State metatable and the state functions in the table at the stack top.
void RegisterStateFunctions(lua_State* L);

}  // namespace tilehaven::pb
