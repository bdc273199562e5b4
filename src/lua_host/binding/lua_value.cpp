// The non-template halves of value conversion: messages, 64-bit texts, enumerations, texts of values.
#include "lua_host/binding/lua_value.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "lua_host/binding/class_registry.h"
#include "lua_host/binding/lua_context.h"

namespace tilehaven::lua::detail {

namespace {

// 17 significant digits tell any two doubles apart, so a value just outside a range does not print
// as the limit itself; 0.1 shows as 0.10000000000000001.
std::string NumberText(lua_Number value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

// The value must be a string already: lua_tolstring gives null for most other types and rewrites a
// number in its slot. A 50-byte text is shown as its first 40 bytes and "...". The cut counts
// bytes, so it can split a UTF-8 character.
std::string Quoted(lua_State* L, int index) {
  std::size_t size = 0;
  const char* text = lua_tolstring(L, index, &size);
  constexpr std::size_t kShown = 40;
  return "'" + std::string(text, std::min(size, kShown)) + (size > kShown ? "...'" : "'");
}

}  // namespace

void ThrowExpected(lua_State* L, int index, const char* expected) {
  throw ConversionError(index, std::string(expected) + " expected, got " + DescribeValue(L, index));
}

void ThrowExpectedClass(lua_State* L, int index, const std::type_info& type) {
  const ClassInfo* info = LuaContext::Of(L).FindClass(type);
  // An unregistered type still gets a name for the message, from PlainClass.
  std::string expected = info != nullptr ? info->fullName : LuaContext::Of(L).PlainClass(type).fullName;
  throw ConversionError(index, expected + " expected, got " + DescribeValue(L, index));
}

void ThrowNotInteger(lua_State* L, int index, const std::string& range) {
  lua_Number value = lua_tonumber(L, index);
  // For an 8-bit unsigned target, 300 gives "integer in [0, 255] expected, got 300", while 2.5
  // gives "integer expected, got 2.5". Infinities and NaN take the range message too.
  if (!std::isfinite(value) || std::trunc(value) == value) {
    // Integral numbers land here only when they are out of range.
    throw ConversionError(index, "integer in " + range + " expected, got " + NumberText(value));
  }
  throw ConversionError(index, "integer expected, got " + NumberText(value));
}

bool IsIntegerText(lua_State* L, int index, bool isSigned) {
  // Numbers are turned away first, because lua_tolstring would change them into strings in the
  // caller's stack slot.
  if (lua_type(L, index) != LUA_TSTRING) return false;
  std::size_t size = 0;
  const char* text = lua_tolstring(L, index, &size);
  const char* end = text + size;
  std::from_chars_result result;
  if (isSigned) {
    std::int64_t value = 0;
    result = std::from_chars(text, end, value);
  } else {
    std::uint64_t value = 0;
    result = std::from_chars(text, end, value);
  }
  // The whole text must be consumed, so "12x" fails. from_chars accepts neither leading spaces nor
  // "+", and for the unsigned type no "-" either.
  return result.ec == std::errc() && result.ptr == end && size > 0;
}

namespace {

template <class Integer>
Integer ParseIntegerText(lua_State* L, int index, const char* range) {
  std::size_t size = 0;
  const char* text = lua_tolstring(L, index, &size);
  Integer value = 0;
  auto result = std::from_chars(text, text + size, value);
  // Tested before the general failure so that well-formed digits get the range message:
  // "9223372036854775808" read as signed is out of range, while "12x" falls to the check below.
  if (result.ec == std::errc::result_out_of_range)
    throw ConversionError(index, "integer text " + Quoted(L, index) + " is out of range " + range);
  if (result.ec != std::errc() || result.ptr != text + size || size == 0)
    throw ConversionError(index, "integer expected, got string " + Quoted(L, index));
  return value;
}

}  // namespace

std::int64_t ParseSigned(lua_State* L, int index) { return ParseIntegerText<std::int64_t>(L, index, "[-2^63, 2^63)"); }

std::uint64_t ParseUnsigned(lua_State* L, int index) { return ParseIntegerText<std::uint64_t>(L, index, "[0, 2^64)"); }

// Numbers hold every integer up to 2^53 exactly; beyond that the exact decimal text is pushed.
constexpr std::int64_t kExactLimit = std::int64_t{1} << 53;

void PushInt64(lua_State* L, std::int64_t value) {
  // Both limits are inclusive: 9007199254740992 goes out as a number, 9007199254740993 as text
  // that ParseSigned can read back exactly.
  if (value >= -kExactLimit && value <= kExactLimit) return lua_pushnumber(L, static_cast<lua_Number>(value));
  std::string text = std::to_string(value);
  lua_pushlstring(L, text.data(), text.size());
}

void PushUint64(lua_State* L, std::uint64_t value) {
  // The limit is cast so that both sides compare as unsigned; values above 2^63 therefore take the
  // text path instead of turning negative.
  if (value <= static_cast<std::uint64_t>(kExactLimit)) return lua_pushnumber(L, static_cast<lua_Number>(value));
  std::string text = std::to_string(value);
  lua_pushlstring(L, text.data(), text.size());
}

bool IsEnumArgument(lua_State* L, int index, const std::type_info& type) {
  // Any integral number within 64 bits matches, whether or not the enumeration has such a value;
  // 2.5 does not match.
  if (lua_type(L, index) == LUA_TNUMBER) return FitsInteger<std::int64_t>(lua_tonumber(L, index));
  LuaObject* object = ToLuaObject(L, index);
  return object != nullptr && object->holding == Holding::EnumValue && *object->cls->type == type;
}

std::int64_t GetEnumArgument(lua_State* L, int index, const std::type_info& type) {
  if (lua_type(L, index) == LUA_TNUMBER) {
    lua_Number value = lua_tonumber(L, index);
    if (FitsInteger<std::int64_t>(value)) return static_cast<std::int64_t>(value);
    // Does not return, so a number with a fraction never reaches the object test below.
    ThrowNotInteger(L, index, IntegerRange<std::int64_t>());
  }
  LuaObject* object = ToLuaObject(L, index);
  // The type must be exactly the wanted one: a value object of another enumeration is refused even
  // if its number would fit.
  if (object != nullptr && object->holding == Holding::EnumValue && *object->cls->type == type) return object->enumValue;
  const ClassInfo* info = LuaContext::Of(L).FindClass(type);
  throw ConversionError(
      index, (info != nullptr ? info->fullName : std::string("enumeration value")) + " expected, got " + DescribeValue(L, index));
}

void PushEnum(lua_State* L, const std::type_info& type, std::int64_t value) {
  const ClassInfo* info = LuaContext::Of(L).FindClass(type);
  // An enumeration without a registered class travels as its number, which GetEnumArgument accepts
  // on the way back.
  if (info == nullptr || !info->isEnum) return PushInt64(L, value);
  PushEnumValue(L, *info, value);
}

const ClassInfo* ToClassInfo(lua_State* L, int index) {
  if (lua_type(L, index) == LUA_TSTRING) {
    // Find may give null where the state has no context; the name then simply matches no class.
    LuaContext* context = LuaContext::Find(L);
    if (context == nullptr) return nullptr;
    std::string name = lua_tostring(L, index);
    const ClassInfo* info = context->FindClass(name);
    // Classes can be registered on first use. The lazy step only reports success, so the lookup is
    // repeated to fetch the class it added.
    if (info == nullptr && !context->lazyClasses.empty() && RegisterLazyClassNamed(L, name)) info = context->FindClass(name);
    return info;
  }
  return ClassOfTable(L, index);
}

std::string ToDisplayText(lua_State* L, int index) {
  // The pushes below shift relative indexes: -1 would name the __tostring function instead of the
  // value once that is pushed.
  index = AbsoluteIndex(L, index);
  switch (lua_type(L, index)) {
    case LUA_TSTRING:
    case LUA_TNUMBER: {
      std::size_t size = 0;
      // For a number this also turns the stack slot itself into a string. The explicit size keeps
      // embedded zero bytes.
      const char* text = lua_tolstring(L, index, &size);
      return std::string(text, size);
    }
    case LUA_TNIL:
    case LUA_TNONE: return "nil";
    case LUA_TBOOLEAN: return lua_toboolean(L, index) ? "true" : "false";
    default: break;
  }
  if (luaL_getmetafield(L, index, "__tostring")) {  // stack: __tostring
    lua_pushvalue(L, index);
    // The metamethod is script code and may raise, so it runs protected; its one result replaces
    // the function and the argument.
    ProtectedCall(L, 1, 1);
    // Drops the result on both ways out, the return and the throw; the returned string is copied
    // before that.
    StackRestore restore(L, lua_gettop(L) - 1);
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) return lua_tostring(L, -1);
    throw std::runtime_error("'__tostring' must return a string");
  }
  char buffer[64];
  // Without a __tostring the text is the type name and address, in the form Lua's own tostring
  // uses, such as "table: 0x...".
  std::snprintf(buffer, sizeof buffer, "%s: %p", luaL_typename(L, index), lua_topointer(L, index));
  return buffer;
}

}  // namespace tilehaven::lua::detail

namespace tilehaven::lua {

void LuaValue<LuaClass>::Push(lua_State* L, const LuaClass& type) {
  // A default-constructed LuaClass names no class and becomes nil, which also keeps the line below
  // from dereferencing null.
  if (type.info == nullptr) return lua_pushnil(L);
  PushClassTable(L, *type.info);
}

}  // namespace tilehaven::lua
