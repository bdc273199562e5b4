// Value conversion between C++ and Lua: LuaValue<T>::Is / Get / Push for every bindable type.
//
//   bool                      boolean (strict: nil is not false)
//   float, double             numbers, taken as Lua's own libraries take them: a numeric
//                             string converts.
//                             Overload matching (Is) is strict: only numbers match.
//   integers                  integral numbers in the type's range; a fraction or an
//                             out-of-range number is an error naming the value. 64-bit types
//                             also accept decimal text ("9007199254740993"), the exact way to
//                             pass values beyond 2^53. 64-bit results within +-2^53 are
//                             numbers, beyond that decimal text (exact, never rounded).
//   std::string, string_view  strings, as their bytes (UTF-8 by convention; not transcoded)
//   Bytes                     byte buffers from and to Lua strings
//   std::vector, std::array   sequence tables 1..n
//   std::map                  tables keyed by text or integer (dictionaries)
//   std::optional<T>          nil or T
//   enumerations              the registered enumeration's values (numbers are accepted too);
//                             an unregistered enumeration travels as its number
//   T*, T&, shared_ptr<T>,    objects as userdata (lua_object.h): engine objects weakly, the
//   Handle<T>                 rest by shared ownership; nil is a null pointer
//   records                   tables of named fields, for types with a LuaRecord<T>
//   LuaFunctionRef/TableRef   references (nil is none)
//   LuaClass                  a type object: a class table or a registered class name
//   DisplayText               any value, as its text (parameters only)
// Callbacks (std::function) are in lua_callback.h.
//
// Get throws ConversionError naming what was expected and what came; Is never throws and never
// raises. Only non-raising Lua API calls are used, so all of this is safe inside C++ bodies.
#pragma once

#include <lua.hpp>

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "lua_host/binding/bound_function.h"
#include "lua_host/binding/lua_object.h"
#include "lua_host/binding/lua_ref.h"
#include "lua_host/binding/protected_call.h"
#include "platform/handle.h"
#include "platform/scene_object.h"
#include "platform/wait_object.h"

namespace tilehaven::lua {

using Bytes = std::vector<std::uint8_t>;

template <class T, class Enable = void>
struct LuaValue;

// Specialise with `static constexpr auto fields = std::make_tuple(Member("x", &T::x), ...);`
// to pass T as a table of named fields.
template <class T>
struct LuaRecord;

template <class C, class M>
struct RecordMember {
  const char* name;
  M C::*member;
};
template <class C, class M>
constexpr RecordMember<C, M> Member(const char* name, M C::*member) {
  return {name, member};
}

template <class T>
concept HasRecord = requires {
  LuaRecord<T>::fields;
};

}  // namespace tilehaven::lua

#include "lua_host/binding/platform_records.h"  // IWYU pragma: export

namespace tilehaven::lua {

// Objects Lua holds as userdata: class types no specialisation claims and without a record.
template <class T>
concept ObjectType = std::is_class_v<T> && requires {
  LuaValue<T>::kObject;
} && !HasRecord<T>;

template <class T>
constexpr bool kHeldWeakly = std::is_base_of_v<Component, std::remove_cv_t<T>> || std::is_same_v<std::remove_cv_t<T>, SceneObject>;

// A type object: the class of a class table, or of a registered class named by a string.
struct LuaClass {
  const ClassInfo* info = nullptr;
};

// Any value as the text Lua's tostring gives it (strings and numbers as they are).
struct DisplayText {
  std::string text;
};

namespace detail {

[[noreturn]] void ThrowExpected(lua_State* L, int index, const char* expected);
[[noreturn]] void ThrowExpectedClass(lua_State* L, int index, const std::type_info& type);
[[noreturn]] void ThrowNotInteger(lua_State* L, int index, const std::string& range);
bool IsIntegerText(lua_State* L, int index, bool isSigned);
std::int64_t ParseSigned(lua_State* L, int index);
std::uint64_t ParseUnsigned(lua_State* L, int index);
void PushInt64(lua_State* L, std::int64_t value);
void PushUint64(lua_State* L, std::uint64_t value);

bool IsEnumArgument(lua_State* L, int index, const std::type_info& type);
std::int64_t GetEnumArgument(lua_State* L, int index, const std::type_info& type);
void PushEnum(lua_State* L, const std::type_info& type, std::int64_t value);

const ClassInfo* ToClassInfo(lua_State* L, int index);
std::string ToDisplayText(lua_State* L, int index);

template <class T>
bool FitsInteger(lua_Number d) {
  if constexpr (sizeof(T) == 8 && std::is_signed_v<T>) {
    return d >= -9223372036854775808.0 && d < 9223372036854775808.0 && d == static_cast<lua_Number>(static_cast<T>(d));
  } else if constexpr (sizeof(T) == 8) {
    return d >= 0.0 && d < 18446744073709551616.0 && d == static_cast<lua_Number>(static_cast<T>(d));
  } else {
    constexpr auto lo = static_cast<lua_Number>(std::numeric_limits<T>::min());
    constexpr auto hi = static_cast<lua_Number>(std::numeric_limits<T>::max());
    return d >= lo && d <= hi && d == static_cast<lua_Number>(static_cast<T>(d));
  }
}

template <class T>
std::string IntegerRange() {
  return "[" + std::to_string(std::numeric_limits<T>::min()) + ", " + std::to_string(std::numeric_limits<T>::max()) + "]";
}

}  // namespace detail

}  // namespace tilehaven::lua

#include "lua_host/binding/lua_value_objects.h"  // IWYU pragma: export

namespace tilehaven::lua {

// ---- scalars -----------------------------------------------------------------------------

template <>
struct LuaValue<bool> {
  static bool Is(lua_State* L, int index) { return lua_type(L, index) == LUA_TBOOLEAN; }
  static bool Get(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TBOOLEAN) detail::ThrowExpected(L, index, "boolean");
    return lua_toboolean(L, index) != 0;
  }
  static void Push(lua_State* L, bool value) { lua_pushboolean(L, value ? 1 : 0); }
};

template <class T>
requires std::is_integral_v<T> &&(!std::is_same_v<T, bool>)struct LuaValue<T> {
  static bool Is(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TNUMBER) return detail::FitsInteger<T>(lua_tonumber(L, index));
    if constexpr (sizeof(T) == 8) return detail::IsIntegerText(L, index, std::is_signed_v<T>);
    return false;
  }
  static T Get(lua_State* L, int index) {
    if constexpr (sizeof(T) == 8) {
      // Text first: converting it to a number would round values beyond 2^53.
      if (lua_type(L, index) == LUA_TSTRING) {
        if constexpr (std::is_signed_v<T>)
          return static_cast<T>(detail::ParseSigned(L, index));
        else
          return static_cast<T>(detail::ParseUnsigned(L, index));
      }
    }
    lua_Number d = lua_tonumber(L, index);
    if (d == 0 && !lua_isnumber(L, index)) detail::ThrowExpected(L, index, "integer");
    if (!detail::FitsInteger<T>(d)) detail::ThrowNotInteger(L, index, detail::IntegerRange<T>());
    return static_cast<T>(d);
  }
  static void Push(lua_State* L, T value) {
    if constexpr (sizeof(T) < 8)
      lua_pushnumber(L, static_cast<lua_Number>(value));
    else if constexpr (std::is_signed_v<T>)
      detail::PushInt64(L, static_cast<std::int64_t>(value));
    else
      detail::PushUint64(L, static_cast<std::uint64_t>(value));
  }
};

template <class T>
requires std::is_floating_point_v<T>
struct LuaValue<T> {
  static bool Is(lua_State* L, int index) { return lua_type(L, index) == LUA_TNUMBER; }
  static T Get(lua_State* L, int index) {
    lua_Number d = lua_tonumber(L, index);
    if (d == 0 && !lua_isnumber(L, index)) detail::ThrowExpected(L, index, "number");
    return static_cast<T>(d);
  }
  static void Push(lua_State* L, T value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
};

template <class E>
requires std::is_enum_v<E>
struct LuaValue<E> {
  static bool Is(lua_State* L, int index) { return detail::IsEnumArgument(L, index, typeid(E)); }
  static E Get(lua_State* L, int index) { return static_cast<E>(detail::GetEnumArgument(L, index, typeid(E))); }
  static void Push(lua_State* L, E value) { detail::PushEnum(L, typeid(E), static_cast<std::int64_t>(value)); }
};

// ---- texts and bytes ---------------------------------------------------------------------

template <>
struct LuaValue<std::string> {
  static bool Is(lua_State* L, int index) { return lua_type(L, index) == LUA_TSTRING; }
  static std::string Get(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TSTRING) detail::ThrowExpected(L, index, "string");
    std::size_t size = 0;
    const char* text = lua_tolstring(L, index, &size);
    return std::string(text, size);
  }
  static void Push(lua_State* L, const std::string& value) { lua_pushlstring(L, value.data(), value.size()); }
};

// Parameters only: the view points into the Lua string, valid while the call runs.
template <>
struct LuaValue<std::string_view> {
  static bool Is(lua_State* L, int index) { return lua_type(L, index) == LUA_TSTRING; }
  static std::string_view Get(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TSTRING) detail::ThrowExpected(L, index, "string");
    std::size_t size = 0;
    const char* text = lua_tolstring(L, index, &size);
    return std::string_view(text, size);
  }
  static void Push(lua_State* L, std::string_view value) { lua_pushlstring(L, value.data(), value.size()); }
};

template <>
struct LuaValue<const char*> {
  static bool Is(lua_State* L, int index) { return lua_type(L, index) == LUA_TSTRING; }
  static const char* Get(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TSTRING) detail::ThrowExpected(L, index, "string");
    return lua_tostring(L, index);
  }
  static void Push(lua_State* L, const char* value) {
    if (value == nullptr) return lua_pushnil(L);
    lua_pushstring(L, value);
  }
};

template <>
struct LuaValue<Bytes> {
  static bool Is(lua_State* L, int index) { return lua_type(L, index) == LUA_TSTRING; }
  static Bytes Get(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TSTRING) detail::ThrowExpected(L, index, "string (bytes)");
    std::size_t size = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(lua_tolstring(L, index, &size));
    return Bytes(bytes, bytes + size);
  }
  static void Push(lua_State* L, const Bytes& value) { lua_pushlstring(L, reinterpret_cast<const char*>(value.data()), value.size()); }
};

// ---- containers --------------------------------------------------------------------------

template <class T>
struct LuaValue<std::vector<T>> {
  static bool Is(lua_State* L, int index) { return lua_type(L, index) == LUA_TTABLE; }
  static std::vector<T> Get(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TTABLE) detail::ThrowExpected(L, index, "table (a list)");
    int table = AbsoluteIndex(L, index);
    int size = static_cast<int>(lua_objlen(L, table));
    std::vector<T> result;
    result.reserve(static_cast<std::size_t>(size));
    for (int i = 1; i <= size; ++i) result.push_back(detail::GetElement<T>(L, table, i, index));
    return result;
  }
  static void Push(lua_State* L, const std::vector<T>& values) {
    lua_createtable(L, static_cast<int>(values.size()), 0);
    int position = 1;
    for (const T& value : values) {
      LuaValue<T>::Push(L, value);
      lua_rawseti(L, -2, position++);
    }
  }
};

template <class T, std::size_t N>
struct LuaValue<std::array<T, N>> {
  static bool Is(lua_State* L, int index) { return lua_type(L, index) == LUA_TTABLE && lua_objlen(L, index) == N; }
  static std::array<T, N> Get(lua_State* L, int index) {
    if (!Is(L, index)) detail::ThrowExpected(L, index, ("table of " + std::to_string(N) + " elements").c_str());
    int table = AbsoluteIndex(L, index);
    std::array<T, N> result{};
    for (std::size_t i = 0; i < N; ++i) result[i] = detail::GetElement<T>(L, table, static_cast<int>(i) + 1, index);
    return result;
  }
  static void Push(lua_State* L, const std::array<T, N>& values) {
    lua_createtable(L, static_cast<int>(N), 0);
    for (std::size_t i = 0; i < N; ++i) {
      LuaValue<T>::Push(L, values[i]);
      lua_rawseti(L, -2, static_cast<int>(i) + 1);
    }
  }
};

template <class K, class V>
requires std::is_same_v<K, std::string> || std::is_integral_v<K>
struct LuaValue<std::map<K, V>> {
  static bool Is(lua_State* L, int index) { return lua_type(L, index) == LUA_TTABLE; }
  static std::map<K, V> Get(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TTABLE) detail::ThrowExpected(L, index, "table (a dictionary)");
    int table = AbsoluteIndex(L, index);
    std::map<K, V> result;
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {  // stack: key, value
      StackRestore restore(L, lua_gettop(L) - 1);
      // Converting the key in place would confuse lua_next, so a copy is converted.
      lua_pushvalue(L, -2);
      if (!LuaValue<K>::Is(L, -1)) {
        throw ConversionError(index, "key " + DescribeValue(L, -1) + ": " + (std::is_integral_v<K> ? "integer" : "string") + " expected");
      }
      K key = LuaValue<K>::Get(L, -1);
      try {
        result.emplace(std::move(key), LuaValue<V>::Get(L, -2));
      } catch (const ConversionError& error) {
        throw ConversionError(index, "value of " + DescribeValue(L, -1) + ": " + error.what());
      }
    }
    return result;
  }
  static void Push(lua_State* L, const std::map<K, V>& values) {
    lua_createtable(L, 0, static_cast<int>(values.size()));
    for (const auto& [key, value] : values) {
      LuaValue<K>::Push(L, key);
      LuaValue<V>::Push(L, value);
      lua_rawset(L, -3);
    }
  }
};

template <class T>
struct LuaValue<std::optional<T>> {
  static bool Is(lua_State* L, int index) { return lua_isnil(L, index) || LuaValue<T>::Is(L, index); }
  static std::optional<T> Get(lua_State* L, int index) {
    if (lua_isnil(L, index)) return std::nullopt;
    return LuaValue<T>::Get(L, index);
  }
  static void Push(lua_State* L, const std::optional<T>& value) {
    if (!value) return lua_pushnil(L);
    LuaValue<T>::Push(L, *value);
  }
};

// ---- references, type objects, texts of anything -----------------------------------------

// Any Lua value, pinned (nil pins nothing).
template <>
struct LuaValue<LuaRef> {
  static constexpr const char* kLuaTypeName = "any";
  static bool Is(lua_State*, int) { return true; }
  static LuaRef Get(lua_State* L, int index) { return LuaRef(L, index); }
  static void Push(lua_State* L, const LuaRef& ref) { ref.Push(L); }
};

template <>
struct LuaValue<LuaFunctionRef> {
  static bool Is(lua_State* L, int index) { return lua_isfunction(L, index) || lua_isnil(L, index); }
  static LuaFunctionRef Get(lua_State* L, int index) {
    if (!Is(L, index)) detail::ThrowExpected(L, index, "function");
    return LuaFunctionRef(L, index);
  }
  static void Push(lua_State* L, const LuaFunctionRef& ref) { ref.Push(L); }
};

template <>
struct LuaValue<LuaTableRef> {
  static bool Is(lua_State* L, int index) { return lua_istable(L, index) || lua_isnil(L, index); }
  static LuaTableRef Get(lua_State* L, int index) {
    if (!Is(L, index)) detail::ThrowExpected(L, index, "table");
    return LuaTableRef(L, index);
  }
  static void Push(lua_State* L, const LuaTableRef& ref) { ref.Push(L); }
};

template <>
struct LuaValue<LuaClass> {
  static bool Is(lua_State* L, int index) { return detail::ToClassInfo(L, index) != nullptr; }
  static LuaClass Get(lua_State* L, int index) {
    const ClassInfo* info = detail::ToClassInfo(L, index);
    if (info == nullptr) detail::ThrowExpected(L, index, "class (a class table or a registered class name)");
    return LuaClass{info};
  }
  static void Push(lua_State* L, const LuaClass& type);
};

template <>
struct LuaValue<DisplayText> {
  static bool Is(lua_State*, int) { return true; }
  static DisplayText Get(lua_State* L, int index) { return DisplayText{detail::ToDisplayText(L, index)}; }
  static void Push(lua_State* L, const DisplayText& text) { lua_pushlstring(L, text.text.data(), text.text.size()); }
};

// ---- pushing call results ----------------------------------------------------------------

template <class T>
struct IsTuple : std::false_type {};
template <class... T>
struct IsTuple<std::tuple<T...>> : std::true_type {};

// Pushes a value of declared type R (references to objects keep their identity). Returns the
// number of values pushed.
template <class R, class V>
int PushResult(lua_State* L, V&& value) {
  using Plain = std::remove_cvref_t<R>;
  if constexpr (IsTuple<Plain>::value) {
    std::apply([L](const auto&... part) { (PushResult<decltype(part)>(L, part), ...); }, value);
    return static_cast<int>(std::tuple_size_v<Plain>);
  } else if constexpr (std::is_lvalue_reference_v<R> && ObjectType<Plain>) {
    LuaValue<Plain*>::Push(L, const_cast<Plain*>(std::addressof(value)));
    return 1;
  } else {
    LuaValue<Plain>::Push(L, value);
    return 1;
  }
}

// ---- calls through references ------------------------------------------------------------

template <class... Args>
bool LuaFunctionRef::TryCall(const Args&... args) const {
  int handler = 0;
  lua_State* L = PushForCall(handler);
  if (L == nullptr) return false;
  StackRestore restore(L, handler - 1);
  (PushResult<const Args&>(L, args), ...);
  ProtectedCallWithHandler(L, static_cast<int>(sizeof...(Args)), 0, handler);
  return true;
}

template <class... Args>
void LuaFunctionRef::Call(const Args&... args) const {
  if (!TryCall(args...)) PushForUse("LuaFunctionRef::Call");  // throws the reason
}

template <class R, class... Args>
R LuaFunctionRef::Invoke(const Args&... args) const {
  if constexpr (std::is_void_v<R>) {
    Call(args...);
  } else {
    int handler = 0;
    lua_State* L = PushForCall(handler);
    if (L == nullptr) PushForUse("LuaFunctionRef::Invoke");  // throws the reason
    StackRestore restore(L, handler - 1);
    (PushResult<const Args&>(L, args), ...);
    ProtectedCallWithHandler(L, static_cast<int>(sizeof...(Args)), 1, handler);
    try {
      return LuaValue<std::remove_cvref_t<R>>::Get(L, lua_gettop(L));
    } catch (const ConversionError& error) {
      throw std::runtime_error(std::string("the result of a Lua function does not convert: ") + error.what());
    }
  }
}

template <class T>
T LuaTableRef::Get(std::string_view key) const {
  lua_State* L = PushField(key);
  StackRestore restore(L, lua_gettop(L) - 1);
  try {
    return LuaValue<T>::Get(L, lua_gettop(L));
  } catch (const ConversionError& error) {
    throw std::runtime_error("table field '" + std::string(key) + "': " + error.what());
  }
}

template <class T>
void LuaTableRef::Set(std::string_view key, const T& value) const {
  lua_State* L = PushForSet(key);
  StackRestore restore(L, lua_gettop(L) - 2);
  PushResult<const T&>(L, value);
  lua_rawset(L, -3);
}

}  // namespace tilehaven::lua
