// Host callback lists as callable userdata in Lua.
#include "lua_host/registrations/callback_list_value.h"

#include <new>
#include <string>

#include "lua_host/binding/bound_function.h"
#include "lua_host/binding/lua_callback.h"

namespace tilehaven::lua {
namespace {

// Carries a CallbackList across the Lua boundary by value: Push copies a non-empty list into a
// full userdata, and Get copies it out again or wraps one Lua function as a one-entry list. The
// metatable shared by these userdata both marks them and supplies calling, destruction and text.
// ToList is the only way from a Lua value to the C++ list, so each metamethod starts with it and
// handles null.
constexpr const char* kListMetatable = "tilehaven.CallbackList";

// Compares metatables by identity before the cast, since another library's userdata would
// otherwise be read as a CallbackList. Both tables are popped on either outcome, leaving the stack
// as it was.
CallbackList* ToList(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return nullptr;
  luaL_getmetatable(L, kListMetatable);
  bool ours = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return ours ? static_cast<CallbackList*>(lua_touserdata(L, index)) : nullptr;
}

int CallList(lua_State* L) {
  CallbackList* list = ToList(L, 1);
  int results = Guarded(L, [list] {
    if (list != nullptr) list->Invoke();
    return 0;
  });
  // A negative result means that Guarded stored an error; it is raised only here, after the lambda
  // has ended.
  return results >= 0 ? results : RaiseStoredError(L);
}

// Without its metatable the destroyed list is no longer a list: a second call (a script can
// call __gc itself) finds nothing to destroy.
int DestroyList(lua_State* L) {
  CallbackList* list = ToList(L, 1);
  if (list == nullptr) return 0;
  list->~CallbackList();
  lua_pushnil(L);
  lua_setmetatable(L, 1);
  return 0;
}

int ListText(lua_State* L) {
  CallbackList* list = ToList(L, 1);
  // The cast is needed because %d reads an int from the variable arguments.
  lua_pushfstring(L, "callback list (%d)", list != nullptr ? static_cast<int>(list->size()) : 0);
  return 1;
}

}  // namespace

bool LuaValue<CallbackList>::Is(lua_State* L, int index) {
  return lua_isnil(L, index) || lua_isfunction(L, index) || ToList(L, index) != nullptr;
}

CallbackList LuaValue<CallbackList>::Get(lua_State* L, int index) {
  if (CallbackList* list = ToList(L, index)) return *list;
  CallbackList list;
  if (lua_isnil(L, index)) return list;
  if (!lua_isfunction(L, index)) detail::ThrowExpected(L, index, "function, callback list or nil");
  // The function's address goes along with the callback, because two std::function objects cannot
  // be compared with each other.
  list.Add(LuaValue<std::function<void()>>::Get(L, index), lua_topointer(L, index));
  return list;
}

void LuaValue<CallbackList>::Push(lua_State* L, const CallbackList& list) {
  if (list.empty()) return lua_pushnil(L);
  // The list is constructed before the metatable is attached; the other way round, __gc could run
  // the destructor on raw memory.
  new (lua_newuserdata(L, sizeof(CallbackList))) CallbackList(list);
  // luaL_newmetatable leaves the table on the stack either way and returns nonzero only when it
  // has just made it, so the metamethods are filled in once per Lua state.
  if (luaL_newmetatable(L, kListMetatable)) {
    lua_pushcfunction(L, CallList);
    lua_setfield(L, -2, "__call");
    lua_pushcfunction(L, DestroyList);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, ListText);
    lua_setfield(L, -2, "__tostring");
  }
  lua_setmetatable(L, -2);
}

}  // namespace tilehaven::lua
