// The registered surface of a Lua state, read back from its class registry: every class with
// its Lua name, kind, base and own members, for `tilehaven lua-api` and the generated docs.
#pragma once

#include <lua.hpp>

#include <string>
#include <vector>

namespace tilehaven::lua {

struct ParameterDescription {
  std::string type;
  std::string defaultValue;  // empty when the parameter has none
};

struct FormDescription {
  std::vector<ParameterDescription> parameters;
  std::string result;  // empty for none
};

enum class MemberKind { Constructor, StaticFunction, Method, StaticProperty, Property, Constant, EnumValue };
const char* MemberKindName(MemberKind kind);  // "constructor", "static function", ...

struct MemberDescription {
  std::string name;
  MemberKind kind = MemberKind::Method;
  std::vector<FormDescription> forms;  // functions: each overload in matching order
  std::string type;                    // properties: the value's type
  bool writable = false;               // properties
  std::string value;                   // constants and enumeration values, as a script writes them
};

struct ClassDescription {
  std::string luaName;                     // where Lua finds the class
  std::string fullName;                    // the name messages use (generic instances: with angle brackets)
  std::string kind;                        // "class", "component" or "enumeration"
  std::string base;                        // the full name of the registered base, or empty
  bool addable = false;                    // components Lua may add with AddComponent
  bool lazy = false;                       // registered the first time Lua names it
  std::vector<MemberDescription> members;  // own members, in registration order
};

// Every registered class of the state, by Lua name; classes nobody registered are left out.
std::vector<ClassDescription> DescribeSurface(lua_State* L);

// "Spawn(string, string, string, Engine.Transform = nil, integer = 20): Engine.SceneObject"
std::string FormSignature(const std::string& name, const FormDescription& form);

}  // namespace tilehaven::lua
