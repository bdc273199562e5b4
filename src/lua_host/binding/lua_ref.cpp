// Registry references: pinning, release and the protected field lookup of table references.
#include "lua_host/binding/lua_ref.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "lua_host/binding/lua_context.h"
#include "lua_host/binding/protected_call.h"

namespace tilehaven::lua {

// ---- LuaRef ------------------------------------------------------------------------------

LuaRef::LuaRef(lua_State* L, int index) {
  // Nil or an absent argument leaves every member at its default, so the number stays LUA_NOREF
  // and the reference counts as none.
  if (lua_isnoneornil(L, index)) return;
  LuaContext& context = LuaContext::Of(L);
  context_ = context.weak();
  raw_ = &context;
  identity_ = lua_topointer(L, index);
  // luaL_ref pops the value it stores, so it is given a copy and the caller's stack keeps its
  // height.
  lua_pushvalue(L, index);
  reference_ = luaL_ref(L, LUA_REGISTRYINDEX);
}

// The source is left as none, so its destructor finds no slot to free and the slot keeps a single
// owner.
LuaRef::LuaRef(LuaRef&& other) noexcept
    : context_(std::move(other.context_)),
      raw_(std::exchange(other.raw_, nullptr)),
      reference_(std::exchange(other.reference_, LUA_NOREF)),
      identity_(std::exchange(other.identity_, nullptr)) {}

LuaRef& LuaRef::operator=(LuaRef&& other) noexcept {
  if (this != &other) {
    // The slot held so far is freed first; overwriting reference_ without this would keep its
    // value pinned until the state closes.
    Dispose();
    context_ = std::move(other.context_);
    raw_ = std::exchange(other.raw_, nullptr);
    reference_ = std::exchange(other.reference_, LUA_NOREF);
    identity_ = std::exchange(other.identity_, nullptr);
  }
  return *this;
}

void LuaRef::Dispose() {
  // luaL_ref gives positive numbers to real slots, while LUA_NOREF and LUA_REFNIL are negative, so
  // a second Dispose() does nothing here.
  if (reference_ > 0) {
    // A closed or closing state freed its registry already.
    if (std::shared_ptr<LuaContext> context = context_.lock(); context != nullptr && !context->closing()) {
      luaL_unref(context->state(), LUA_REGISTRYINDEX, reference_);
    }
  }
  reference_ = LUA_NOREF;
  identity_ = nullptr;
  context_.reset();
  raw_ = nullptr;
}

void LuaRef::Push(lua_State* L) const {
  if (valid()) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, reference_);
  } else {
    lua_pushnil(L);
  }
}

lua_State* LuaRef::PushForUse(const char* what) const {
  // The number is tested before the state, so a released reference is reported as none even when
  // its state has closed as well.
  if (reference_ <= 0) throw std::logic_error(std::string(what) + ": the reference is none (never set or released)");
  lua_State* L = state();
  if (L == nullptr) throw std::logic_error(std::string(what) + ": the Lua state of this reference is closed");
  if (!lua_checkstack(L, LUA_MINSTACK)) throw std::runtime_error(std::string(what) + ": Lua stack overflow");
  lua_rawgeti(L, LUA_REGISTRYINDEX, reference_);
  return L;
}

// ---- LuaFunctionRef and LuaTableRef ------------------------------------------------------

namespace {
int CheckedType(lua_State* L, int index, int wanted, const char* what) {
  int type = lua_type(L, index);
  // Nil and an absent value pass and end up as a none reference. The check runs while the base
  // constructor's argument is evaluated, so a wrong type throws before anything is pinned.
  if (type != wanted && type != LUA_TNIL && type != LUA_TNONE) {
    throw std::invalid_argument(std::string(what) + " expected, got " + luaL_typename(L, index));
  }
  return index;
}
}  // namespace

LuaFunctionRef::LuaFunctionRef(lua_State* L, int index) : LuaRef(L, CheckedType(L, index, LUA_TFUNCTION, "function")) {}

LuaTableRef::LuaTableRef(lua_State* L, int index) : LuaRef(L, CheckedType(L, index, LUA_TTABLE, "table")) {}

lua_State* LuaTableRef::PushField(std::string_view key) const {
  lua_State* L = PushForUse("LuaTableRef");
  // An __index metamethod may raise an error, so the lookup runs inside a C function under the
  // protected call. There the table is at index 1 and the key on top.
  lua_pushcfunction(L, [](lua_State* S) -> int {
    lua_gettable(S, 1);
    return 1;
  });
  // Moves the function below the table, giving function, table; the key pushed next completes the
  // two arguments.
  lua_insert(L, -2);
  lua_pushlstring(L, key.data(), key.size());
  ProtectedCall(L, 2, 1);  // stack: table[key]
  return L;
}

lua_State* LuaTableRef::PushForSet(std::string_view key) const {
  lua_State* L = PushForUse("LuaTableRef");
  lua_pushlstring(L, key.data(), key.size());
  return L;
}

LuaFunctionRef LuaTableRef::GetFunction(std::string_view key) const {
  lua_State* L = PushField(key);
  // The height without the field is what gets restored, after the returned reference has pinned
  // the function.
  StackRestore restore(L, lua_gettop(L) - 1);
  if (lua_type(L, -1) != LUA_TFUNCTION) return {};
  return LuaFunctionRef(L, -1);
}

}  // namespace tilehaven::lua
