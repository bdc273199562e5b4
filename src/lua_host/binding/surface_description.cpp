// Reading the class registry back as plain descriptions.
#include "lua_host/binding/surface_description.h"

#include <algorithm>

#include "lua_host/binding/bound_function.h"
#include "lua_host/binding/lua_context.h"
#include "lua_host/binding/lua_object.h"
#include "lua_host/binding/protected_call.h"

namespace tilehaven::lua {
namespace {

// Form holds functions rather than texts: each type, default and result is produced by calling its
// function with the context, which is how registered class names get into the listing.
FormDescription DescribeForm(const LuaContext& context, const Form& form) {
  FormDescription described;
  // Defaults belong to the last parameters: with 5 parameters and 2 defaults this is 5 - 2 = 3, so
  // parameters 3 and 4 take defaults 0 and 1. The min keeps the unsigned subtraction from wrapping
  // when there are more defaults than parameters.
  std::size_t firstDefault = form.parameters.size() - std::min(form.parameters.size(), form.defaults.size());
  for (std::size_t i = 0; i < form.parameters.size(); ++i) {
    ParameterDescription parameter;
    parameter.type = form.parameters[i](context);
    if (i >= firstDefault) parameter.defaultValue = form.defaults[i - firstDefault](context);
    described.parameters.push_back(std::move(parameter));
  }
  if (form.result != nullptr) described.result = form.result(context);
  return described;
}

MemberKind KindOf(const BoundFunction& function) {
  switch (function.kind) {
    case FunctionKind::Constructor: return MemberKind::Constructor;
    case FunctionKind::Static: return MemberKind::StaticFunction;
    case FunctionKind::Method: return MemberKind::Method;
  }
  // A kind outside the three cases is listed as a method.
  return MemberKind::Method;
}

// A constant's value as a script would write it. Stack: unchanged.
std::string ConstantText(lua_State* L, const ClassInfo& info, const std::string& name) {
  // The returned string is built before this guard is destroyed, so the text behind lua_tostring
  // is copied while its value is still on the stack.
  StackRestore restore(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, info.staticsRef);
  lua_getfield(L, -1, name.c_str());
  switch (lua_type(L, -1)) {
    case LUA_TSTRING: return "'" + std::string(lua_tostring(L, -1)) + "'";
    // lua_tostring converts the number in place, but only in this stack slot; the entry in the
    // statics table stays a number.
    case LUA_TNUMBER: return lua_tostring(L, -1);
    case LUA_TBOOLEAN: return lua_toboolean(L, -1) ? "true" : "false";
    // Other values show just their type name, such as "table", "function" or "nil".
    default: return luaL_typename(L, -1);
  }
}

// Members are appended in fixed groups: enumeration values, functions, properties, constants.
// Within a group they keep the order in which the registry holds them, because DescribeSurface
// sorts the classes only.
ClassDescription DescribeClass(lua_State* L, const LuaContext& context, const ClassInfo& info) {
  ClassDescription described;
  described.luaName = info.luaName;
  described.fullName = info.fullName;
  // The enumeration test comes first and so wins; only then does fromComponent tell a component
  // from an ordinary class.
  described.kind = info.isEnum ? "enumeration" : info.fromComponent != nullptr ? "component" : "class";
  if (info.base != nullptr) described.base = info.base->fullName;
  described.addable = static_cast<bool>(info.create);
  described.lazy = info.lazy;
  for (const auto& [name, number] : info.enumValues) {
    described.members.push_back({name, MemberKind::EnumValue, {}, "", false, std::to_string(number)});
  }
  for (const BoundFunction* function : info.functions) {
    MemberDescription member{function->name, KindOf(*function), {}, "", false, ""};
    for (const auto& form : function->forms) member.forms.push_back(DescribeForm(context, *form));
    described.members.push_back(std::move(member));
  }
  for (const PropertyEntry* property : info.properties) {
    // A property without a function to name its value type is listed as "any".
    described.members.push_back({property->name,
                                 property->isStatic ? MemberKind::StaticProperty : MemberKind::Property,
                                 {},
                                 property->valueType != nullptr ? property->valueType(context) : "any",
                                 property->writable,
                                 ""});
  }
  for (const std::string& name : info.constants) {
    described.members.push_back({name, MemberKind::Constant, {}, "", false, ConstantText(L, info, name)});
  }
  return described;
}

}  // namespace

const char* MemberKindName(MemberKind kind) {
  switch (kind) {
    case MemberKind::Constructor: return "constructor";
    case MemberKind::StaticFunction: return "static function";
    case MemberKind::Method: return "method";
    case MemberKind::StaticProperty: return "static property";
    case MemberKind::Property: return "property";
    case MemberKind::Constant: return "constant";
    case MemberKind::EnumValue: return "value";
  }
  return "method";
}

std::vector<ClassDescription> DescribeSurface(lua_State* L) {
  const LuaContext& context = LuaContext::Of(L);
  std::vector<ClassDescription> classes;
  for (const ClassInfo* info : context.classes()) {
    if (!info->plain) classes.push_back(DescribeClass(L, context, *info));
  }
  // Names compare by character code, so "Zone" comes before "area". Classes with equal Lua names
  // have no guaranteed order between them.
  std::sort(classes.begin(), classes.end(), [](const ClassDescription& a, const ClassDescription& b) { return a.luaName < b.luaName; });
  return classes;
}

std::string FormSignature(const std::string& name, const FormDescription& form) {
  std::string text = name + "(";
  for (std::size_t i = 0; i < form.parameters.size(); ++i) {
    text += (i == 0 ? "" : ", ") + form.parameters[i].type;
    if (!form.parameters[i].defaultValue.empty()) text += " = " + form.parameters[i].defaultValue;
  }
  text += ")";
  // A void result is named by an empty text and gets no colon: "Wait" with one integer parameter
  // defaulting to 20 reads "Wait(integer = 20)".
  if (!form.result.empty()) text += ": " + form.result;
  return text;
}

}  // namespace tilehaven::lua
