// How parameter, result and property types read in the surface listing (`tilehaven lua-api`).
//
// Lua's own type names for scalars ("boolean", "integer", "number", "string", "bytes" for byte
// buffers), "{T}" for lists, "{[K]: V}" for dictionaries, "T?" for optional values,
// "function(A, B)" for callbacks, "{x, y, z}" for records (their fields), and the full name of
// the registered class or enumeration for objects and enumeration values ("object" for a class
// nobody registered, "integer" for an enumeration nobody registered). Names of classes are
// looked up when the listing is made, so a class registered later is still named. A LuaValue
// specialisation of its own can say how its type reads with `static constexpr const char*
// kLuaTypeName`.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "lua_host/binding/lua_value.h"

namespace tilehaven::lua {

class LuaContext;

namespace detail {

// The registered class's full name, or `fallback` (never a name made up for a plain class).
std::string RegisteredName(const LuaContext& context, const std::type_info& type, const char* fallback);
// The name of an enumeration's value, or its number.
std::string EnumValueText(const LuaContext& context, const std::type_info& type, long long value);

template <class T>
struct TypeShape {
  static constexpr int kind = 0;
};
template <class T>
struct TypeShape<std::vector<T>> {
  static constexpr int kind = 1;
  using Element = T;
};
template <class T, std::size_t N>
struct TypeShape<std::array<T, N>> {
  static constexpr int kind = 1;
  using Element = T;
};
template <class K, class V>
struct TypeShape<std::map<K, V>> {
  static constexpr int kind = 2;
  using Key = K;
  using Element = V;
};
template <class T>
struct TypeShape<std::optional<T>> {
  static constexpr int kind = 3;
  using Element = T;
};
template <class T>
struct TypeShape<std::shared_ptr<T>> {
  static constexpr int kind = 4;
  using Element = T;
};
template <class T>
struct TypeShape<Handle<T>> {
  static constexpr int kind = 4;
  using Element = T;
};
template <class R, class... A>
struct TypeShape<std::function<R(A...)>> {
  static constexpr int kind = 5;
  using Arguments = std::tuple<A...>;
};
template <class... T>
struct TypeShape<std::tuple<T...>> {
  static constexpr int kind = 6;
};

}  // namespace detail

template <class T>
std::string TypeName(const LuaContext& context);

namespace detail {

template <class Tuple, std::size_t... I>
std::string JoinTypeNames(const LuaContext& context, std::index_sequence<I...>) {
  std::string joined;
  ((joined += (I == 0 ? "" : ", ") + TypeName<std::tuple_element_t<I, Tuple>>(context)), ...);
  return joined;
}
template <class Tuple>
std::string JoinTypeNames(const LuaContext& context) {
  return JoinTypeNames<Tuple>(context, std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}

template <class T>
std::string RecordFields() {
  std::string fields;
  std::apply([&](const auto&... member) { ((fields += (fields.empty() ? "" : ", ") + std::string(member.name)), ...); },
             LuaRecord<T>::fields);
  return "{" + fields + "}";
}

}  // namespace detail

template <class T>
std::string TypeName(const LuaContext& context) {
  using U = std::remove_cvref_t<T>;
  using Shape = detail::TypeShape<U>;
  if constexpr (std::is_void_v<U>) {
    return "";
  } else if constexpr (std::is_same_v<U, bool>) {
    return "boolean";
  } else if constexpr (std::is_integral_v<U>) {
    return "integer";
  } else if constexpr (std::is_floating_point_v<U>) {
    return "number";
  } else if constexpr (std::is_enum_v<U>) {
    return detail::RegisteredName(context, typeid(U), "integer");
  } else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view> || std::is_same_v<U, const char*>) {
    return "string";
  } else if constexpr (std::is_same_v<U, Bytes>) {
    return "bytes";
  } else if constexpr (std::is_same_v<U, LuaFunctionRef>) {
    return "function";
  } else if constexpr (std::is_same_v<U, LuaTableRef>) {
    return "table";
  } else if constexpr (std::is_same_v<U, LuaClass>) {
    return "class";
  } else if constexpr (std::is_same_v<U, DisplayText>) {
    return "any";
  } else if constexpr (requires { LuaValue<U>::kLuaTypeName; }) {
    return LuaValue<U>::kLuaTypeName;  // a conversion of its own says how it reads
  } else if constexpr (Shape::kind == 1) {
    return "{" + TypeName<typename Shape::Element>(context) + "}";
  } else if constexpr (Shape::kind == 2) {
    return "{[" + TypeName<typename Shape::Key>(context) + "]: " + TypeName<typename Shape::Element>(context) + "}";
  } else if constexpr (Shape::kind == 3) {
    return TypeName<typename Shape::Element>(context) + "?";
  } else if constexpr (Shape::kind == 4) {
    return TypeName<typename Shape::Element>(context);
  } else if constexpr (Shape::kind == 5) {
    return "function(" + detail::JoinTypeNames<typename Shape::Arguments>(context) + ")";
  } else if constexpr (Shape::kind == 6) {
    return detail::JoinTypeNames<U>(context);
  } else if constexpr (std::is_pointer_v<U>) {
    return TypeName<std::remove_pointer_t<U>>(context);
  } else if constexpr (HasRecord<U>) {
    return detail::RecordFields<U>();
  } else {
    return detail::RegisteredName(context, typeid(U), "object");
  }
}

// The text of a default value as a script would write it.
template <class D>
ValueText DefaultValueText(const D& value) {
  using U = std::remove_cvref_t<D>;
  if constexpr (std::is_null_pointer_v<U> || std::is_pointer_v<U>) {
    return [](const LuaContext&) { return std::string("nil"); };
  } else if constexpr (std::is_same_v<U, bool>) {
    return [value](const LuaContext&) { return std::string(value ? "true" : "false"); };
  } else if constexpr (std::is_enum_v<U>) {
    return [value](const LuaContext& context) { return detail::EnumValueText(context, typeid(U), static_cast<long long>(value)); };
  } else if constexpr (std::is_arithmetic_v<U>) {
    std::ostringstream text;
    text << +value;
    return [text = text.str()](const LuaContext&) { return text; };
  } else if constexpr (std::is_convertible_v<U, std::string_view>) {
    return [text = std::string(std::string_view(value))](const LuaContext&) { return "'" + text + "'"; };
  } else if constexpr (detail::TypeShape<U>::kind == 3 || detail::TypeShape<U>::kind == 4) {
    if (!value) return [](const LuaContext&) { return std::string("nil"); };
    return DefaultValueText(*value);
  } else {
    return [](const LuaContext&) { return std::string("..."); };
  }
}

// The namers of a parameter list, and the texts of a tuple of defaults.
template <class Params>
std::vector<TypeNamer> ParameterTypeNames() {
  return []<std::size_t... I>(std::index_sequence<I...>) { return std::vector<TypeNamer>{&TypeName<std::tuple_element_t<I, Params>>...}; }
  (std::make_index_sequence<std::tuple_size_v<Params>>{});
}
template <class Defaults>
std::vector<ValueText> DefaultValueTexts(const Defaults& defaults) {
  return std::apply([](const auto&... value) { return std::vector<ValueText>{DefaultValueText(value)...}; }, defaults);
}

// Fills a form's description from its parameter list, defaults and result.
template <class Params, class Result, class Defaults>
void DescribeForm(Form& form, const Defaults& defaults) {
  form.parameters = ParameterTypeNames<Params>();
  form.defaults = DefaultValueTexts(defaults);
  form.result = &TypeName<Result>;
}

}  // namespace tilehaven::lua
