// Lua functions as C++ callbacks (std::function), and C++ callbacks as Lua functions.
//
// A Lua function given where a std::function is expected becomes a LuaCallback: it pins the
// function and calls it through a protected call on each invocation (a Lua error comes back as
// LuaError). Pushing such a callback back to Lua gives the original function. Any other
// std::function pushes as a Lua function that converts its arguments the usual way.
#pragma once

#include <lua.hpp>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>
#include <utility>

#include "lua_host/binding/bound_function.h"
#include "lua_host/binding/lua_call.h"
#include "lua_host/binding/lua_ref.h"
#include "lua_host/binding/lua_value.h"

namespace tilehaven::lua {

template <class Signature>
class LuaCallback;

template <class R, class... A>
class LuaCallback<R(A...)> {
 public:
  explicit LuaCallback(std::shared_ptr<const LuaFunctionRef> function) : function_(std::move(function)) {}
  R operator()(A... args) const { return function_->template Invoke<R>(args...); }
  const LuaFunctionRef& function() const { return *function_; }

 private:
  std::shared_ptr<const LuaFunctionRef> function_;
};

namespace detail {

template <class F>
int DestroyBox(lua_State* L) {
  static_cast<F*>(lua_touserdata(L, 1))->~F();
  return 0;
}

// Upvalue 1: the userdata holding the std::function.
template <class R, class... A>
int CallCppFunction(lua_State* L) {
  int results = Guarded(L, [L] {
    const auto& function = *static_cast<const std::function<R(A...)>*>(lua_touserdata(L, lua_upvalueindex(1)));
    int count = lua_gettop(L);
    if (count != static_cast<int>(sizeof...(A)))
      throw ScriptError("no overload for method takes '" + std::to_string(count) + "' arguments");
    return Arguments<std::tuple<A...>, std::tuple<>>::Apply(L, 1, count, {}, [&](auto&&... args) {
      return InvokeAndPush<R>(L, [&]() -> decltype(auto) { return function(std::forward<decltype(args)>(args)...); });
    });
  });
  return results >= 0 ? results : RaiseStoredError(L);
}

template <class R, class... A>
void PushCppFunction(lua_State* L, const std::function<R(A...)>& function) {
  using F = std::function<R(A...)>;
  new (lua_newuserdata(L, sizeof(F))) F(function);
  if (luaL_newmetatable(L, typeid(F).name())) {
    lua_pushcfunction(L, &DestroyBox<F>);
    lua_setfield(L, -2, "__gc");
  }
  lua_setmetatable(L, -2);
  lua_pushcclosure(L, &CallCppFunction<R, A...>, 1);
}

}  // namespace detail

template <class R, class... A>
struct LuaValue<std::function<R(A...)>> {
  using Function = std::function<R(A...)>;
  static bool Is(lua_State* L, int index) { return lua_isfunction(L, index) || lua_isnil(L, index); }
  static Function Get(lua_State* L, int index) {
    if (lua_isnil(L, index)) return {};
    if (!lua_isfunction(L, index)) detail::ThrowExpected(L, index, "function");
    return LuaCallback<R(A...)>(std::make_shared<const LuaFunctionRef>(L, index));
  }
  static void Push(lua_State* L, const Function& function) {
    if (!function) return lua_pushnil(L);
    if (const auto* callback = function.template target<LuaCallback<R(A...)>>()) return callback->function().Push(L);
    detail::PushCppFunction(L, function);
  }
};

}  // namespace tilehaven::lua
