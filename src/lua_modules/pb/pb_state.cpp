// Creation, installation and collection of pb states and schema handles, and pb.state().
#include "lua_modules/pb/pb_state.h"

#include <new>
#include <type_traits>

namespace tilehaven::pb {

namespace {

// Keeps a current pb state per Lua state and puts schemas into it. The current state is a userdata
// in the registry; PushState finds it or builds one through NewState, which also installs an empty
// schema so that later calls find a handle. Options live in the userdata, while values Lua must
// keep alive live in the environment tables of the state and handle. InstallSchema joins a handle,
// its name table and a new generation number.
const char kStateType[] = "pb.State";
const char kSchemaType[] = "pb.Schema";
char current_state_key;  // its address keys the current state in the registry

int CollectSchema(lua_State* L) {
  auto* slot = static_cast<Schema**>(luaL_checkudata(L, 1, kSchemaType));
  // A slot that was never filled holds null, and deleting null does nothing; clearing it lets __gc
  // run twice without a double delete.
  delete *slot;
  *slot = nullptr;
  return 0;
}

int SetDefault(lua_State* L);

// Pushes the pb.State metatable, creating it on first use (pb.conv may run before pb).
void PushStateMetatable(lua_State* L) {
  if (luaL_newmetatable(L, kStateType)) {
    lua_newtable(L);
    lua_pushcfunction(L, SetDefault);
    lua_setfield(L, -2, "setdefault");
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, [](lua_State* state) -> int {
      lua_pushfstring(state, "pb.State: %p", lua_touserdata(state, 1));
      return 1;
    });
    lua_setfield(L, -2, "__tostring");
  }
}

// Pushes a new state userdata with an empty schema and empty hooks tables.
State* NewState(lua_State* L) {
  static_assert(std::is_trivially_destructible_v<State>, "states are collected without a __gc");
  auto* state = static_cast<State*>(lua_newuserdata(L, sizeof(State)));
  new (state) State{};
  PushStateMetatable(L);
  lua_setmetatable(L, -2);
  // In Lua 5.1 a new userdata starts with the running C function's environment, so without its own
  // table the slots would land in a shared one.
  lua_createtable(L, kStateSlotCount, 0);
  lua_setfenv(L, -2);
  int index = lua_gettop(L);
  PushSchemaHandle(L);
  // The handle just pushed sits at index + 1. Installing raises generation from 1 to 2, which
  // differs from the 0 of an unfilled type cache.
  InstallSchema(L, index, index + 1);
  lua_pop(L, 1);
  lua_getfenv(L, index);
  for (int slot : {kSlotDecodeHooks, kSlotEncodeHooks}) {
    lua_newtable(L);
    lua_rawseti(L, -2, slot);
  }
  lua_pop(L, 1);
  return state;
}

// The index must be absolute: the key is pushed before the value is copied, so -1 would name the
// key itself.
void SetCurrent(lua_State* L, int index) {
  lua_pushlightuserdata(L, &current_state_key);
  lua_pushvalue(L, index);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

int SetDefault(lua_State* L) {
  luaL_checkudata(L, 1, kStateType);
  SetCurrent(L, 1);
  return 0;
}

// pb.state([s]): with no argument the current state; otherwise installs s (or detaches on nil)
// and returns the state that was current.
int StateFunction(lua_State* L) {
  if (lua_isnone(L, 1)) {
    PushState(L);
    return 1;
  }
  if (!lua_isnil(L, 1)) luaL_checkudata(L, 1, kStateType);
  // The old state is read before the entry is overwritten and stays on the stack as the result,
  // nil if there was none.
  lua_pushlightuserdata(L, &current_state_key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  SetCurrent(L, 1);
  return 1;
}

}  // namespace

State* PushState(lua_State* L) {
  lua_pushlightuserdata(L, &current_state_key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (auto* state = static_cast<State*>(lua_touserdata(L, -1))) return state;
  lua_pop(L, 1);
  State* state = NewState(L);
  SetCurrent(L, lua_gettop(L));
  return state;
}

// The handle owns the schema and deletes it in __gc, so the pointer is valid only while the handle
// stays reachable.
Schema* PushSchema(lua_State* L, int state_index) {
  lua_getfenv(L, state_index);
  lua_rawgeti(L, -1, kSlotSchema);
  lua_remove(L, -2);
  return *static_cast<Schema**>(lua_touserdata(L, -1));
}

void PushStateSlot(lua_State* L, int state_index, StateSlot slot) {
  lua_getfenv(L, state_index);
  lua_rawgeti(L, -1, slot);
  lua_remove(L, -2);
}

Schema** PushSchemaHandle(lua_State* L) {
  auto* slot = static_cast<Schema**>(lua_newuserdata(L, sizeof(Schema*)));
  *slot = nullptr;
  if (luaL_newmetatable(L, kSchemaType)) {
    lua_pushcfunction(L, CollectSchema);
    lua_setfield(L, -2, "__gc");
  }
  lua_setmetatable(L, -2);
  lua_createtable(L, 2, 0);
  lua_setfenv(L, -2);
  return slot;
}

void PushHandleSlot(lua_State* L, int handle_index, HandleSlot slot) {
  lua_getfenv(L, handle_index);
  lua_rawgeti(L, -1, slot);
  lua_remove(L, -2);
}

namespace {

// Pops the value at the stack top; the insert puts the environment beneath it, where lua_rawseti
// needs the table.
void SetHandleSlot(lua_State* L, int handle_index, HandleSlot slot) {
  lua_getfenv(L, handle_index);
  lua_insert(L, -2);
  lua_rawseti(L, -2, slot);
  lua_pop(L, 1);
}

}  // namespace

void InstallSchema(lua_State* L, int state_index, int handle_index) {
  auto* slot = static_cast<Schema**>(lua_touserdata(L, handle_index));
  // A handle the caller has already filled keeps its schema. Plain new would throw on exhaustion;
  // nothrow lets it become a Lua error.
  if (*slot == nullptr) *slot = new (std::nothrow) Schema();
  if (*slot == nullptr) luaL_error(L, "not enough memory");
  const Schema& schema = **slot;
  lua_newtable(L);
  SetHandleSlot(L, handle_index, kHandleDefaults);
  lua_getfenv(L, state_index);
  lua_createtable(L, schema.name_count(), 0);
  schema.ForEachName([L](int32_t id, const std::string& name) {
    lua_pushlstring(L, name.data(), name.size());
    lua_rawseti(L, -2, id);
  });
  lua_rawseti(L, -2, kSlotNames);
  lua_pushvalue(L, handle_index);
  lua_rawseti(L, -2, kSlotSchema);
  lua_pop(L, 1);
  // Type pointers cached for the previous generation no longer match from here on.
  static_cast<State*>(lua_touserdata(L, state_index))->generation++;
}

void ResetDefaultsCache(lua_State* L, int state_index) {
  PushSchema(L, state_index);
  int handle = lua_gettop(L);
  lua_newtable(L);
  SetHandleSlot(L, handle, kHandleDefaults);
  lua_pop(L, 1);
}

void RegisterStateFunctions(lua_State* L) {
  PushStateMetatable(L);
  lua_pop(L, 1);
  lua_pushcfunction(L, StateFunction);
  lua_setfield(L, -2, "state");
}

}  // namespace tilehaven::pb
