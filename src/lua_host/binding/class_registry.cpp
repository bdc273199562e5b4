// Class tables, their __index and __newindex for statics, members and inheritance.
#include "lua_host/binding/class_registry.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "lua_host/binding/bound_function.h"
#include "lua_host/binding/lua_context.h"
#include "lua_host/binding/protected_call.h"

namespace tilehaven::lua {
namespace {

// Only the address is used. As a light userdata key it cannot collide with a string key in a
// metatable; BeginClass stores the ClassInfo under it and ClassOfTable reads it back.
char kClassKey;

// StaticIndex and StaticNewIndex must both be created with the class as their second upvalue, or
// this cast reads something else.
const ClassInfo* UpvalueClass(lua_State* L) { return static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(2))); }

// Upvalues: statics table, class, members table. Stack: class table, key.
int StaticIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  // Light userdata in the statics table is reserved for the PropertyEntry pointers that
  // AddProperty stores; any other non-nil value is a constant and is returned as it is.
  if (lua_type(L, -1) == LUA_TLIGHTUSERDATA) {
    auto* property = static_cast<PropertyEntry*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    int results = property->Get(L, nullptr);
    // A negative count means the getter failed and left its error stored, so it is raised here
    // instead of returning results.
    return results >= 0 ? results : RaiseStoredError(L);
  }
  if (!lua_isnil(L, -1)) return 1;
  lua_pop(L, 1);
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(3));  // methods, for Class.Method(object, ...)
  // The members table also holds property entries as light userdata. Letting only functions
  // through keeps an instance property read on the class from handing that pointer to the script.
  if (lua_isfunction(L, -1)) return 1;
  lua_pop(L, 1);
  const ClassInfo* info = UpvalueClass(L);
  if (info->base == nullptr) return 0;
  // The lookup is not raw, so it runs the base table's own __index: first its static functions,
  // then StaticIndex with the base's upvalues. The search thus climbs one class per call and ends
  // in nil at a class without a base.
  PushClassTable(L, *info->base);  // inherited statics
  lua_pushvalue(L, 2);
  lua_gettable(L, -2);
  return 1;
}

// Whether `key` (at index 2) names a static function of the class or a base, or a method.
bool IsFunctionName(lua_State* L, const ClassInfo* info) {
  // The base chain is walked here because SetClassBase copies members but not static functions.
  for (const ClassInfo* at = info; at != nullptr; at = at->base) {
    for (int ref : {at->functionsRef, at->membersRef}) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
      lua_pushvalue(L, 2);
      lua_rawget(L, -2);
      bool found = lua_isfunction(L, -1);
      lua_pop(L, 2);
      if (found) return true;
    }
  }
  return false;
}

// Upvalues: statics table, class. Stack: class table, key, value. The class table itself stays
// empty, so every assignment comes here and none can replace a static function.
int StaticNewIndex(lua_State* L) {
  const ClassInfo* info = UpvalueClass(L);
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  if (lua_type(L, -1) == LUA_TLIGHTUSERDATA) {
    auto* property = static_cast<PropertyEntry*>(lua_touserdata(L, -1));
    if (!property->writable) {
      lua_pushfstring(L, "property '%s' of %s is read-only", property->name.c_str(), info->fullName.c_str());
      return RaiseWithPosition(L);
    }
    // The value is addressed by its absolute index 3, so the property entry still on top of the
    // stack does no harm. A static property has no object, hence nullptr.
    int results = property->Set(L, nullptr, 3);
    return results >= 0 ? 0 : RaiseStoredError(L);
  }
  if (!lua_isnil(L, -1)) {
    lua_pushfstring(L, "'%s' of %s is read-only", KeyText(L, 2), info->fullName.c_str());
    return RaiseWithPosition(L);
  }
  lua_pop(L, 1);
  // Finds the nearest base whose own statics hold the name and repeats the assignment on that
  // base's class table. That table is empty, so its __newindex runs: a writable property is set,
  // and a read-only one is reported under the base's name.
  for (const ClassInfo* base = info->base; base != nullptr; base = base->base) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, base->staticsRef);
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    bool found = !lua_isnil(L, -1);
    lua_pop(L, 2);
    if (!found) continue;
    PushClassTable(L, *base);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_settable(L, -3);
    return 0;
  }
  // Nothing can be assigned from here on; the check only chooses which error the script sees.
  if (IsFunctionName(L, info)) {
    lua_pushfstring(L, "cannot assign to method '%s' of %s", KeyText(L, 2), info->fullName.c_str());
  } else {
    lua_pushfstring(L, "'%s' is not a field or property of %s", KeyText(L, 2), info->fullName.c_str());
  }
  return RaiseWithPosition(L);
}

int ClassToString(lua_State* L) {
  const auto* info = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
  lua_pushlstring(L, info->luaName.data(), info->luaName.size());
  return 1;
}

// luaL_ref pops the value it stores, so a caller that still needs the table pushes a copy first.
int NewRef(lua_State* L) { return luaL_ref(L, LUA_REGISTRYINDEX); }

// The upvalues must lie on top in their numbered order with the table directly below. They are
// consumed, and the table is left on top.
void SetClosure(lua_State* L, const char* name, lua_CFunction function, int upvalues) {
  // stack: table, upvalues...
  lua_pushcclosure(L, function, upvalues);
  lua_setfield(L, -2, name);
}

void CheckNameIsFree(lua_State* L, const std::string& luaName) {
  StackRestore restore(L);
  std::size_t dot = luaName.rfind('.');
  // For "Engine.BoxCollider" the last dot is at 6: the namespace is "Engine" and the short name
  // starts at 7. A name without a dot is looked up whole in the globals. Missing namespaces are
  // created even though this is only a check.
  PushNamespace(L, dot == std::string::npos ? std::string_view{} : std::string_view(luaName).substr(0, dot));
  lua_pushstring(L, luaName.c_str() + (dot == std::string::npos ? 0 : dot + 1));
  // The raw read bypasses LazyIndex; an ordinary one would run the waiting registration of the
  // very name being checked.
  lua_rawget(L, -2);
  if (!lua_isnil(L, -1)) throw std::logic_error("cannot register class " + luaName + ": the name is taken by a " + luaL_typename(L, -1));
}

void AddFunctionTo(lua_State* L, int tableRef, BoundFunction& function) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, tableRef);
  lua_pushlstring(L, function.name.data(), function.name.size());
  PushBoundFunction(L, function);
  // Replaces an entry of the same name, which is how a derived class overrides a member copied
  // from its base.
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

// `luaName` by value: callers may pass the key that this erases.
void RunLazyRegistration(lua_State* L, LuaContext& context, std::string luaName) {
  auto at = context.lazyClasses.find(luaName);
  if (at == context.lazyClasses.end()) return;
  // Moved out and erased before it runs, so reading the same name during the registration finds
  // nothing waiting and cannot start it again. If it throws, the entry is gone and is not retried.
  std::function<void(lua_State*)> registration = std::move(at->second);
  context.lazyClasses.erase(at);
  // Types that point to this name go too; otherwise RegisterLazyClassOf would keep returning true
  // with nothing left to run.
  std::erase_if(context.lazyClassOfType, [&luaName](const auto& entry) { return entry.second == luaName; });
  context.registeringLazily = true;
  try {
    registration(L);
  } catch (...) {
    // Cleared on failure as well, or classes registered normally afterwards would be marked lazy
    // by BeginClass.
    context.registeringLazily = false;
    throw;
  }
  context.registeringLazily = false;
}

// Upvalue: the namespace's dotted path. Stack: namespace table, key.
int LazyIndex(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return 0;
  // Errors are raised only after the lambda has returned, when its C++ strings are already
  // destroyed.
  int results = Guarded(L, [L] {
    std::string luaName = std::string(lua_tostring(L, lua_upvalueindex(1))) + "." + lua_tostring(L, 2);
    RunLazyRegistration(L, LuaContext::Of(L), luaName);
    lua_pushvalue(L, 2);
    // Raw, so a name the registration did not create gives nil instead of entering LazyIndex
    // again.
    lua_rawget(L, 1);
    return 1;
  });
  return results >= 0 ? results : RaiseStoredError(L);
}

}  // namespace

void RegisterLazily(lua_State* L, const std::string& luaName, std::function<void(lua_State*)> registration, const std::type_info* type) {
  std::size_t dot = luaName.rfind('.');
  if (dot == std::string::npos) throw std::logic_error("cannot register " + luaName + " lazily: only classes in a namespace can be");
  CheckNameIsFree(L, luaName);
  LuaContext& context = LuaContext::Of(L);
  // CheckNameIsFree sees only names already in the namespace table; a second waiting registration
  // is caught here.
  if (!context.lazyClasses.emplace(luaName, std::move(registration)).second) {
    throw std::logic_error("class " + luaName + " is registered lazily twice");
  }
  if (type != nullptr) context.lazyClassOfType.emplace(*type, luaName);
  StackRestore restore(L);
  PushNamespace(L, std::string_view(luaName).substr(0, dot));
  if (lua_getmetatable(L, -1)) return;  // the namespace looks lazy names up already
  lua_newtable(L);
  // The upvalue is the first `dot` characters, "Engine" for "Engine.BoxCollider". LazyIndex joins
  // it with the key, so one closure serves every lazy class of the namespace.
  lua_pushlstring(L, luaName.data(), dot);
  lua_pushcclosure(L, LazyIndex, 1);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
}

bool RegisterLazyClassOf(lua_State* L, const std::type_info& type) {
  LuaContext& context = LuaContext::Of(L);
  auto at = context.lazyClassOfType.find(type);
  if (at == context.lazyClassOfType.end()) return false;
  std::string luaName = at->second;
  RunLazyRegistration(L, context, luaName);
  return true;
}

bool RegisterLazyClassNamed(lua_State* L, const std::string& name) {
  LuaContext& context = LuaContext::Of(L);
  std::string found;
  for (const auto& [luaName, registration] : context.lazyClasses) {
    // For "BoxCollider" (11 characters) and "Engine.BoxCollider" (18) the character at 18 - 11 - 1
    // = 6 is the dot, so it matches; "Collider" would find an 'x' before it or another letter and
    // does not. The size test comes first to keep the index from wrapping.
    bool shortMatch = luaName.size() > name.size() && luaName.ends_with(name) && luaName[luaName.size() - name.size() - 1] == '.';
    if (luaName == name) {
      found = luaName;
      break;
    }
    if (shortMatch) {
      if (!found.empty()) return false;  // two waiting classes share the short name
      found = luaName;
    }
  }
  if (found.empty()) return false;
  // Runs after the loop because it erases from the map the loop iterates over.
  RunLazyRegistration(L, context, found);
  return true;
}

void RegisterPendingLazyClasses(lua_State* L) {
  // Each pass starts again at begin(), since a registration may itself run or add others and
  // invalidate a kept iterator. A throw leaves the rest waiting.
  LuaContext& context = LuaContext::Of(L);
  while (!context.lazyClasses.empty()) RunLazyRegistration(L, context, context.lazyClasses.begin()->first);
}

ClassName GenericInstanceName(std::string_view generic, std::initializer_list<std::string_view> arguments) {
  std::string lua(generic);
  std::string full(generic);
  full += '<';
  bool first = true;
  for (std::string_view argument : arguments) {
    std::string underscored(argument);
    // BeginClass splits the Lua name at its last dot, so a dot kept from an argument would put the
    // class in the wrong namespace. "M.Map" with "M.Key" and "M.Item" gives "M.Map_M_Key_M_Item"
    // and "M.Map<M.Key,M.Item>".
    for (char& c : underscored) c = c == '.' ? '_' : c;
    lua += "_" + underscored;
    full += (first ? "" : ",") + std::string(argument);
    first = false;
  }
  full += '>';
  return ClassName(lua, full);
}

void PushNamespace(lua_State* L, std::string_view path) {
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  while (!path.empty()) {
    std::size_t dot = path.find('.');
    std::string_view part = path.substr(0, dot);
    path = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
    lua_pushlstring(L, part.data(), part.size());
    lua_rawget(L, -2);  // stack: parent, child
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushlstring(L, part.data(), part.size());
      lua_pushvalue(L, -2);
      lua_rawset(L, -4);
    } else if (!lua_istable(L, -1)) {
      // Drops parent and child before throwing, so the caller's stack is as it was.
      lua_pop(L, 2);
      throw std::logic_error("namespace '" + std::string(part) + "' is taken by a non-table value");
    }
    lua_remove(L, -2);  // stack: child
  }
}

ClassInfo& BeginClass(lua_State* L, const ClassName& name, const std::type_info& type, Holding holding, bool isEnum) {
  LuaContext& context = LuaContext::Of(L);
  // Checked before anything is created, so a taken name leaves no half-made class in the context.
  CheckNameIsFree(L, name.luaName);
  auto created = std::make_unique<ClassInfo>();
  created->context = &context;
  created->type = &type;
  created->luaName = name.luaName;
  created->fullName = name.fullName;
  created->holding = holding;
  created->isEnum = isEnum;
  created->lazy = context.registeringLazily;
  // The closures and metatable below keep this address as light userdata, so the ClassInfo must
  // not move or be freed while Lua can still reach them.
  ClassInfo& info = context.AddClass(std::move(created));
  // Has to precede the closures, which take the members table from info.membersRef.
  CreateInstanceMetatable(L, info);
  lua_newtable(L);
  info.staticsRef = NewRef(L);
  if (isEnum) {
    lua_newtable(L);
    info.enumValuesRef = NewRef(L);
  }

  // Static functions sit in a plain table behind the class table's __index, so Lua's own
  // lookup finds them without a C call; the rest falls through to StaticIndex.
  lua_newtable(L);  // stack: functions
  lua_newtable(L);  // stack: functions, its meta
  lua_rawgeti(L, LUA_REGISTRYINDEX, info.staticsRef);
  lua_pushlightuserdata(L, &info);
  lua_rawgeti(L, LUA_REGISTRYINDEX, info.membersRef);
  SetClosure(L, "__index", StaticIndex, 3);
  lua_setmetatable(L, -2);
  info.functionsRef = NewRef(L);

  lua_newtable(L);  // stack: class
  lua_newtable(L);  // stack: class, meta
  lua_pushliteral(L, "__index");
  lua_rawgeti(L, LUA_REGISTRYINDEX, info.functionsRef);
  lua_rawset(L, -3);
  lua_rawgeti(L, LUA_REGISTRYINDEX, info.staticsRef);
  lua_pushlightuserdata(L, &info);
  SetClosure(L, "__newindex", StaticNewIndex, 2);
  lua_pushlightuserdata(L, &info);
  SetClosure(L, "__tostring", ClassToString, 1);
  lua_pushlightuserdata(L, &kClassKey);
  lua_pushlightuserdata(L, &info);
  lua_rawset(L, -3);
  lua_setmetatable(L, -2);  // stack: class
  // NewRef pops this copy; the original is still needed for the namespace entry.
  lua_pushvalue(L, -1);
  info.classTableRef = NewRef(L);

  std::size_t dot = info.luaName.rfind('.');
  PushNamespace(L, dot == std::string::npos ? std::string_view{} : std::string_view(info.luaName).substr(0, dot));
  lua_pushstring(L, info.luaName.c_str() + (dot == std::string::npos ? 0 : dot + 1));
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);  // namespace[short name] = class
  lua_pop(L, 2);
  return info;
}

void SetClassBase(lua_State* L, ClassInfo& derived, const ClassInfo& base, void* (*toBase)(void*)) {
  derived.base = &base;
  derived.toBase = toBase;
  // Only a class without its own text form inherits one. The object pointer goes through toBase
  // first, since the base part may lie at a different address.
  if (!derived.text && base.text) {
    derived.text = [text = base.text, toBase](void* object) { return text(toBase(object)); };  // the base's text form
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, derived.membersRef);
  lua_rawgeti(L, LUA_REGISTRYINDEX, base.membersRef);  // stack: derived members, base members
  lua_pushnil(L);
  // Copies only names the derived class lacks, so its own entries win. This is a snapshot: members
  // added to the base later do not reach the derived table, whereas statics are looked up through
  // `base` on each access.
  while (lua_next(L, -2) != 0) {  // stack: ..., key, value
    lua_pushvalue(L, -2);
    lua_rawget(L, -5);
    bool own = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!own) {
      lua_pushvalue(L, -2);
      lua_pushvalue(L, -2);
      lua_rawset(L, -6);
    }
    // Pops the value but keeps the key, which lua_next needs to continue.
    lua_pop(L, 1);
  }
  lua_pop(L, 2);
}

void AddMethod(lua_State* L, ClassInfo& info, BoundFunction& function) { AddFunctionTo(L, info.membersRef, function); }

void AddStaticFunction(lua_State* L, ClassInfo& info, BoundFunction& function) { AddFunctionTo(L, info.functionsRef, function); }

void AddProperty(lua_State* L, ClassInfo& info, PropertyEntry& property) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, property.isStatic ? info.staticsRef : info.membersRef);
  lua_pushlstring(L, property.name.data(), property.name.size());
  // Stores the address, not a copy, so the entry must stay in place as long as the class is
  // usable.
  lua_pushlightuserdata(L, &property);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

void AddStaticValue(lua_State* L, ClassInfo& info, const std::string& name) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, info.staticsRef);  // stack: value, statics
  lua_pushlstring(L, name.data(), name.size());
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_pop(L, 2);
}

void PushClassTable(lua_State* L, const ClassInfo& info) { lua_rawgeti(L, LUA_REGISTRYINDEX, info.classTableRef); }

const ClassInfo* ClassOfTable(lua_State* L, int index) {
  if (!lua_istable(L, index) || !lua_getmetatable(L, index)) return nullptr;
  lua_pushlightuserdata(L, &kClassKey);
  lua_rawget(L, -2);
  // A table with some other metatable gives nil here, which lua_touserdata turns into nullptr.
  const auto* info = static_cast<const ClassInfo*>(lua_touserdata(L, -1));
  lua_pop(L, 2);
  return info;
}

}  // namespace tilehaven::lua
