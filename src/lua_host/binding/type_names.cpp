// Class and enumeration names for the surface listing.
#include "lua_host/binding/type_names.h"

#include "lua_host/binding/lua_context.h"

namespace tilehaven::lua::detail {

// An unknown type and a plain class are treated alike: both give the fallback.
std::string RegisteredName(const LuaContext& context, const std::type_info& type, const char* fallback) {
  const ClassInfo* info = context.FindClass(type);
  return info != nullptr && !info->plain ? info->fullName : fallback;
}

std::string EnumValueText(const LuaContext& context, const std::type_info& type, long long value) {
  const ClassInfo* info = context.FindClass(type);
  if (info != nullptr && info->isEnum) {
    // A value without a registered name, such as 7 in an enumeration that names only 0 to 3, falls
    // through and is written as "7".
    if (auto name = info->enumNames.find(value); name != info->enumNames.end()) return info->fullName + "." + name->second;
  }
  return std::to_string(value);
}

}  // namespace tilehaven::lua::detail
