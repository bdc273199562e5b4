// The non-template core of class registration: class tables, metatables, members and statics.
//
// A class is a table under its Lua name (namespaces are global tables, created on first use).
// The class table stays empty, so every assignment to it reaches its __newindex, which raises
// the same errors as an instance's. Its __index is a plain table of the static functions (Lua
// finds them without a C call); static properties, constants, methods (Class.Method(object))
// and inherited statics come from that table's own __index. Instance members live in the
// class's members table, which the instance metatable's __index and __newindex consult; a
// derived class starts from a copy of its base's members, so lookups never walk a chain.
// Enumerations keep their values and IntToEnum behind __index, so all of them are read-only.
#pragma once

#include <lua.hpp>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#include "lua_host/binding/lua_object.h"

namespace tilehaven::lua {

struct BoundFunction;

// The name Lua finds a class under, and the name messages use (they differ for generics).
struct ClassName {
  std::string luaName;
  std::string fullName;
  // A plain name converts: Class<T>(L, "Engine.SceneObject").
  ClassName(std::string_view name) : luaName(name), fullName(name) {}
  ClassName(const char* name) : luaName(name), fullName(name) {}
  ClassName(const std::string& name) : luaName(name), fullName(name) {}
  ClassName(std::string_view lua, std::string_view full) : luaName(lua), fullName(full) {}
};

// A generic instance: in the generic's module, named after the generic, an underscore and each
// argument's full name with dots turned into underscores; messages use angle brackets.
// GenericInstanceName("OrvoABManager.CustomAsyncOperation", {"OrvoABManager.LoadAssetRequest"})
//   lua:  "OrvoABManager.CustomAsyncOperation_OrvoABManager_LoadAssetRequest"
//   full: "OrvoABManager.CustomAsyncOperation<OrvoABManager.LoadAssetRequest>"
ClassName GenericInstanceName(std::string_view generic, std::initializer_list<std::string_view> arguments);

// Creates the class table, its metatable and the instance metatable. Stack: unchanged.
ClassInfo& BeginClass(lua_State* L, const ClassName& name, const std::type_info& type, Holding holding, bool isEnum = false);
// Makes `derived` see the members and statics of `base`. Call before adding own members.
void SetClassBase(lua_State* L, ClassInfo& derived, const ClassInfo& base, void* (*toBase)(void*));

// Adds a method to the members table (self at index 1). Stack: unchanged.
void AddMethod(lua_State* L, ClassInfo& info, BoundFunction& function);
// Adds a static function to the class table (enumerations: behind __index). Stack: unchanged.
void AddStaticFunction(lua_State* L, ClassInfo& info, BoundFunction& function);
// Adds an instance or static property, as its isStatic says. Stack: unchanged.
void AddProperty(lua_State* L, ClassInfo& info, PropertyEntry& property);
// Adds the value on top of the stack as a read-only static (constants, enumeration values).
// Stack: -1.
void AddStaticValue(lua_State* L, ClassInfo& info, const std::string& name);

// Registers the class `luaName` (in a namespace, "Engine.BoxCollider") the first time a script
// reads that name from its namespace table, names it as a type ("BoxCollider"), or, when
// `type` is given, the first time an object of that C++ type reaches Lua (so a collider found
// by a query is pushed as its own class): `registration` runs then, once, and what it
// registers is marked lazy. Misuse (a name without a namespace, or one already taken) throws
// std::logic_error.
void RegisterLazily(lua_State* L, const std::string& luaName, std::function<void(lua_State*)> registration,
                    const std::type_info* type = nullptr);
// Runs the waiting registration of the class of C++ type `type`, or of the class that a type
// name ("Engine.BoxCollider", or "BoxCollider" when no other waiting class has that short
// name) names; false when none waits.
bool RegisterLazyClassOf(lua_State* L, const std::type_info& type);
bool RegisterLazyClassNamed(lua_State* L, const std::string& name);
// Runs every lazy registration still waiting (the surface listing shows everything).
void RegisterPendingLazyClasses(lua_State* L);

// Pushes the class table of a class. Stack: +1.
void PushClassTable(lua_State* L, const ClassInfo& info);
// The class of the class table at `index`, or nullptr.
const ClassInfo* ClassOfTable(lua_State* L, int index);
// Pushes the namespace table for a dotted path ("" is the globals table). Stack: +1.
void PushNamespace(lua_State* L, std::string_view path);

}  // namespace tilehaven::lua
