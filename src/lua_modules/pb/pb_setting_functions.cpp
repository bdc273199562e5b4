// pb.option, pb.hook, pb.encode_hook and pb.defaults: per-state settings.
#include <cstring>

#include "lua_modules/pb/codec.h"
#include "lua_modules/pb/pb_module.h"

namespace tilehaven::pb {

namespace {

// The lambdas in the table capture nothing, so they convert to the plain function pointer held
// here.
struct OptionEntry {
  const char* name;
  void (*apply)(Options&);
  bool changes_values;  // changes how defaults are pushed, so cached defaults tables go stale
};

// Options come in groups that write the same field, so the last one set wins: after
// "int64_as_string", "int64_as_number" puts int64 back to kNumber. Only the enum and int64 entries
// are marked as changing values.
const OptionEntry kOptions[] = {
    {"enum_as_name", [](Options& o) { o.enum_as_value = false; }, true},
    {"enum_as_value", [](Options& o) { o.enum_as_value = true; }, true},
    {"int64_as_number", [](Options& o) { o.int64 = Int64Mode::kNumber; }, true},
    {"int64_as_string", [](Options& o) { o.int64 = Int64Mode::kString; }, true},
    {"int64_as_hexstring", [](Options& o) { o.int64 = Int64Mode::kHexString; }, true},
    {"auto_default_values", [](Options& o) { o.defaults = DefaultsMode::kAuto; }, false},
    {"no_default_values", [](Options& o) { o.defaults = DefaultsMode::kNone; }, false},
    {"use_default_values", [](Options& o) { o.defaults = DefaultsMode::kCopy; }, false},
    {"use_default_metatable", [](Options& o) { o.defaults = DefaultsMode::kMetatable; }, false},
    {"decode_default_array", [](Options& o) { o.decode_default_array = true; }, false},
    {"no_decode_default_array", [](Options& o) { o.decode_default_array = false; }, false},
    {"decode_default_message", [](Options& o) { o.decode_default_message = true; }, false},
    {"no_decode_default_message", [](Options& o) { o.decode_default_message = false; }, false},
    {"encode_default_values", [](Options& o) { o.encode_default_values = true; }, false},
    {"no_encode_default_values", [](Options& o) { o.encode_default_values = false; }, false},
    {"encode_order", [](Options& o) { o.encode_order = true; }, false},
    {"no_encode_order", [](Options& o) { o.encode_order = false; }, false},
    {"enable_hooks", [](Options& o) { o.decode_hooks = true; }, false},
    {"disable_hooks", [](Options& o) { o.decode_hooks = false; }, false},
    {"enable_enchooks", [](Options& o) { o.encode_hooks = true; }, false},
    {"disable_enchooks", [](Options& o) { o.encode_hooks = false; }, false},
};

int Option(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  for (const OptionEntry& entry : kOptions) {
    if (std::strcmp(entry.name, name) != 0) continue;
    State* state = PushState(L);
    entry.apply(state->options);
    // PushState left the state at the top, so lua_gettop is its index. Without the reset, a
    // defaults table cached earlier would still hold values in the old form.
    if (entry.changes_values) ResetDefaultsCache(L, lua_gettop(L));
    return 0;
  }
  // Reached only when no entry matched, so an unknown name changes nothing.
  return luaL_argerror(L, 1, lua_pushfstring(L, "invalid option '%s'", name));
}

// The live type named by argument 1, of any kind, or the "type not found" argument error.
Type& CheckAnyType(lua_State* L, Schema& schema) {
  size_t length = 0;
  const char* name = luaL_checklstring(L, 1, &length);
  Type* type = schema.Find(std::string_view(name, length));
  // luaL_argerror does not return, so type is never null at the dereference below.
  if (type == nullptr || !type->live()) luaL_argerror(L, 1, "type not found");
  return *type;
}

// pb.hook / pb.encode_hook: returns the previous hook; a second argument replaces it.
int SetHook(lua_State* L, StateSlot slot) {
  // The count is taken before lua_settop pads the stack, because afterwards a missing second
  // argument looks like nil. One argument only reads the hook, while an explicit nil removes it.
  bool replace = lua_gettop(L) >= 2;
  lua_settop(L, 2);
  int state = (PushState(L), lua_gettop(L));
  Type& type = CheckAnyType(L, *PushSchema(L, state));
  if (replace && !lua_isnil(L, 2) && !lua_isfunction(L, 2)) {
    luaL_argerror(L, 2, lua_pushfstring(L, "function expected, got %s", luaL_typename(L, 2)));
  }
  PushStateSlot(L, state, slot);
  int hooks = lua_gettop(L);
  // Hooks are keyed by the type's full name, not by its address, so an entry does not depend on
  // which generation's Type object is in use.
  lua_pushlstring(L, type.full_name.data(), type.full_name.size());
  lua_rawget(L, hooks);
  // The previous hook is already on the stack. The store below pushes a key and a value and pops
  // both, which leaves that hook on top as the result. The flag on the type is set along with the
  // table so that the two agree: true for a function, false for nil.
  if (replace) {
    lua_pushlstring(L, type.full_name.data(), type.full_name.size());
    lua_pushvalue(L, 2);
    lua_rawset(L, hooks);
    (slot == kSlotDecodeHooks ? type.decode_hook : type.encode_hook) = !lua_isnil(L, 2);
  }
  return 1;
}

int Hook(lua_State* L) { return SetHook(L, kSlotDecodeHooks); }
int EncodeHook(lua_State* L) { return SetHook(L, kSlotEncodeHooks); }

// pb.defaults("*array" or "*map" [, t]): returns the metatable use_default_metatable gives new
// arrays or maps; a table t replaces it, any other true value removes it.
int DefaultMetatable(lua_State* L, StateSlot slot) {
  int state = (PushState(L), lua_gettop(L));
  // The old metatable is pushed before any change, so a call that replaces or removes it still
  // returns the previous one.
  PushStateSlot(L, state, slot);
  // Nil and false only read the setting. With "*map", a table installs itself and true stores nil,
  // after which PushDefaultMetatable finds no table and new maps get none.
  if (lua_toboolean(L, 2)) {
    lua_getfenv(L, state);
    if (lua_istable(L, 2)) {
      lua_pushvalue(L, 2);
    } else {
      lua_pushnil(L);
    }
    lua_rawseti(L, -2, slot);
    lua_pop(L, 1);
  }
  return 1;
}

// pb.defaults(type [, clear]): the cached defaults table; clear drops it from the cache.
int Defaults(lua_State* L) {
  // Fixing the stack at two slots makes the absent argument nil and puts the state pushed below at
  // index 3, the index given to PushSchema.
  lua_settop(L, 2);
  const char* name = luaL_checkstring(L, 1);
  // The two special names are compared before any schema lookup, so they need no type behind them.
  if (std::strcmp(name, "*array") == 0) return DefaultMetatable(L, kSlotArrayMetatable);
  if (std::strcmp(name, "*map") == 0) return DefaultMetatable(L, kSlotMapMetatable);
  State* state = PushState(L);
  Schema* schema = PushSchema(L, 3);
  int handle = lua_gettop(L);
  const Type& type = CheckAnyType(L, *schema);
  PushDefaultsTable(L, handle, state->options, *schema, type);
  if (lua_toboolean(L, 2)) {
    // The cache belongs to the schema handle and is keyed by the Type's address, so the key must
    // come from that same generation. Storing nil removes the entry, and popping the cache leaves
    // the defaults table on top; the caller still receives the table that was just dropped.
    PushHandleSlot(L, handle, kHandleDefaults);
    lua_pushlightuserdata(L, const_cast<Type*>(&type));
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
  }
  return 1;
}

}  // namespace

void RegisterSettingFunctions(lua_State* L) {
  static const luaL_Reg functions[] = {
      {"option", Option}, {"hook", Hook}, {"encode_hook", EncodeHook}, {"defaults", Defaults}, {nullptr, nullptr}};
  // The row with a null name ends the loop, so new functions must be added before it.
  for (const luaL_Reg* f = functions; f->name != nullptr; ++f) {
    lua_pushcfunction(L, f->func);
    lua_setfield(L, -2, f->name);
  }
}

}  // namespace tilehaven::pb
