// Calling C++ callables with Lua arguments: signatures, argument packs with defaults, results.
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "lua_host/binding/lua_value.h"

namespace tilehaven::lua {

// ---- signatures --------------------------------------------------------------------------

// Result, parameters and (for member function pointers) the class of a callable.
template <class F, class = void>
struct Signature;
// Class is void for a free function, which tells it apart from a member function pointer, where
// Class names the object type.
template <class R, class... A>
struct Signature<R (*)(A...)> {
  using Result = R;
  using Params = std::tuple<A...>;
  using Class = void;
};
// Since C++17 noexcept is part of the function type, so a noexcept function would not match the
// specialization above; it inherits the same three types.
template <class R, class... A>
struct Signature<R (*)(A...) noexcept> : Signature<R (*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...)> {
  using Result = R;
  using Params = std::tuple<A...>;
  using Class = C;
};
// The const stays on Class, so code using it can tell that a const object is enough for the call.
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const> {
  using Result = R;
  using Params = std::tuple<A...>;
  using Class = const C;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) noexcept> : Signature<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const noexcept> : Signature<R (C::*)(A...) const> {};

template <class M>
struct CallOperatorSignature;
// A lambda's call operator is a member function, but its closure is not an object passed from Lua,
// so Class is void as for a free function. Only const call operators are matched; a mutable lambda
// does not compile here.
template <class R, class C, class... A>
struct CallOperatorSignature<R (C::*)(A...) const> {
  using Result = R;
  using Params = std::tuple<A...>;
  using Class = void;
};
template <class R, class C, class... A>
struct CallOperatorSignature<R (C::*)(A...) const noexcept> : CallOperatorSignature<R (C::*)(A...) const> {};
// Chosen only when &F::operator() names a single function. An overloaded or templated call
// operator, such as a generic lambda's, falls back to the undefined primary template.
template <class F>
struct Signature<F, std::void_t<decltype(&F::operator())>> : CallOperatorSignature<decltype(&F::operator())> {};

// Drops the first type: std::tuple<A, int, bool> gives std::tuple<int, bool>. An empty tuple has
// no tail and does not compile.
template <class Tuple>
struct TupleTail;
template <class Head, class... Rest>
struct TupleTail<std::tuple<Head, Rest...>> {
  using type = std::tuple<Rest...>;
};

// ---- one parameter -----------------------------------------------------------------------

// How a parameter of type P is fetched (Stored) and handed to the callable (Pass). References
// to objects are fetched as pointers, so they refer to the object Lua holds.
template <class P>
struct ArgOf {
  using Value = std::remove_cvref_t<P>;
  static constexpr bool kByPointer = std::is_lvalue_reference_v<P> && ObjectType<Value>;
  using Stored = std::conditional_t<kByPointer, Value*, Value>;

  // Nil is refused for an object reference before the pointer check, because a reference has no
  // null state to carry it.
  static bool Is(lua_State* L, int index) {
    if constexpr (kByPointer)
      return !lua_isnil(L, index) && LuaValue<Value*>::Is(L, index);
    else
      return LuaValue<Value>::Is(L, index);
  }
  static Stored Get(lua_State* L, int index) {
    if constexpr (kByPointer)
      return LuaValue<Value*>::GetNonNull(L, index);
    else
      return LuaValue<Value>::Get(L, index);
  }
  // Object references are dereferenced to Lua's own object, other lvalue references bind to the
  // stored value, and the rest is moved out, so each stored value may be passed only once.
  // decltype(auto) keeps these as references instead of copies.
  static decltype(auto) Pass(Stored& stored) {
    if constexpr (kByPointer)
      return static_cast<P>(*stored);
    else if constexpr (std::is_lvalue_reference_v<P>)
      return static_cast<P>(stored);
    else
      return static_cast<Stored&&>(stored);
  }
};

// ---- argument packs ----------------------------------------------------------------------

template <class Params, class Defaults>
struct Arguments;

// Parameters P..., of which the last sizeof...(D) take the defaults D... when omitted.
template <class... P, class... D>
struct Arguments<std::tuple<P...>, std::tuple<D...>> {
  static constexpr int kCount = static_cast<int>(sizeof...(P));
  static constexpr int kDefaults = static_cast<int>(sizeof...(D));
  static constexpr int kRequired = kCount - kDefaults;
  static_assert(kDefaults <= kCount, "more defaults than parameters");

  // Tests only the types of the arguments present; the count itself has to be compared with
  // kRequired and kCount separately.
  static bool Matches(lua_State* L, int first, int count) { return MatchesAt(L, first, count, std::index_sequence_for<P...>{}); }

  template <class Call>
  static int Apply(lua_State* L, int first, int count, const std::tuple<D...>& defaults, Call&& call) {
    return ApplyAt(L, first, count, defaults, call, std::index_sequence_for<P...>{});
  }

 private:
  template <std::size_t I>
  using Param = std::tuple_element_t<I, std::tuple<P...>>;

  template <std::size_t... I>
  static bool MatchesAt(lua_State* L, int first, int count, std::index_sequence<I...>) {
    (void)L, (void)first, (void)count;
    // With three parameters and count 1, only the first is tested; positions 1 and 2 pass because
    // they are at or beyond count. No parameters gives true.
    return ((static_cast<int>(I) >= count || ArgOf<P>::Is(L, first + static_cast<int>(I))) && ...);
  }

  // With three parameters and two defaults kRequired is 1, so an omitted parameter 2 takes default
  // 1. An explicit nil counts as given and goes to Get, not to the default.
  template <std::size_t I>
  static typename ArgOf<Param<I>>::Stored Fetch(lua_State* L, int first, int count, const std::tuple<D...>& defaults) {
    // Must be decided at compile time: for a required parameter the default's index would wrap
    // below zero and std::get would not compile.
    if constexpr (static_cast<int>(I) >= kRequired) {
      if (static_cast<int>(I) >= count) {
        // Copies and converts the default, for example nullptr to a pointer type; the defaults
        // stay intact for later calls.
        return typename ArgOf<Param<I>>::Stored(std::get<I - static_cast<std::size_t>(kRequired)>(defaults));
      }
    }
    (void)count, (void)defaults;
    return ArgOf<Param<I>>::Get(L, first + static_cast<int>(I));
  }

  template <class Call, std::size_t... I>
  static int ApplyAt(lua_State* L, int first, int count, const std::tuple<D...>& defaults, Call& call, std::index_sequence<I...>) {
    (void)L, (void)first, (void)count, (void)defaults;
    // Braces fix the evaluation order left to right, so the first bad argument is the one that
    // fails. Everything is fetched before the call, and the values outlive it, which the
    // references handed out by Pass rely on.
    std::tuple<typename ArgOf<P>::Stored...> stored{Fetch<I>(L, first, count, defaults)...};
    return call(ArgOf<P>::Pass(std::get<I>(stored))...);
  }
};

// Trailing defaults for a callable: WithDefaults(&Pool::Spawn, nullptr, 20).
template <class F, class Defaults>
struct Defaulted {
  F function;
  Defaults defaults;
};
// Defaults are decayed and stored by value, so a string literal is kept as a pointer and a
// variable as a copy.
template <class F, class... D>
Defaulted<F, std::tuple<std::decay_t<D>...>> WithDefaults(F function, D&&... defaults) {
  return {std::move(function), std::tuple<std::decay_t<D>...>(std::forward<D>(defaults)...)};
}

template <class F>
std::pair<F, std::tuple<>> SplitDefaults(F function) {
  return {std::move(function), std::tuple<>{}};
}
// More specialized than the overload above, so it wins for a Defaulted; both return the same pair
// shape, with an empty tuple when there are no defaults.
template <class F, class Defaults>
std::pair<F, Defaults> SplitDefaults(Defaulted<F, Defaults> defaulted) {
  return {std::move(defaulted.function), std::move(defaulted.defaults)};
}

// ---- results -----------------------------------------------------------------------------

// Runs `call` and pushes what it returns as declared type R; returns the number pushed.
template <class R, class Call>
int InvokeAndPush(lua_State* L, Call&& call) {
  if constexpr (std::is_void_v<R>) {
    call();
    return 0;
  } else {
    // decltype(auto) keeps a returned reference as a reference, so PushResult sees the original
    // object and not a copy.
    decltype(auto) result = call();
    return PushResult<R>(L, result);
  }
}

}  // namespace tilehaven::lua
