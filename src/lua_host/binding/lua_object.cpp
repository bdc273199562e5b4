// Object userdata: liveness, casts along the bases, the identity cache and the metamethods.
#include "lua_host/binding/lua_object.h"

#include <new>
#include <string>

#include "lua_host/binding/bound_function.h"
#include "lua_host/binding/class_registry.h"
#include "lua_host/binding/lua_context.h"

namespace tilehaven::lua {

// ---- classes and headers -----------------------------------------------------------------

bool ClassInfo::IsA(const ClassInfo* other) const {
  // The walk starts at the class itself, so a class is its own IsA. A null `other` gives false.
  for (const ClassInfo* at = this; at != nullptr; at = at->base) {
    if (at == other) return true;
  }
  return false;
}

bool LuaObject::alive() const {
  switch (holding) {
    // The order matters: `gone` reads the object through a raw pointer, so it is asked only once
    // the weak reference shows that the owner still exists.
    case Holding::Weak: return pointer != nullptr && !weak.expired() && !(cls->gone != nullptr && cls->gone(pointer));
    // Shared ownership keeps the memory valid, but the record may still report itself gone.
    case Holding::Shared: return pointer != nullptr && !(cls->gone != nullptr && cls->gone(pointer));
    case Holding::EnumValue: return true;
    case Holding::None: return false;
  }
  return false;
}

bool LuaObject::SameObject(const LuaObject& other) const {
  if (holding != other.holding) return false;
  switch (holding) {
    // Neither side ordering before the other means the same control block. This also works for
    // expired references, and it tells a destroyed object from a new one that was allocated at the
    // same address.
    case Holding::Weak: return !weak.owner_before(other.weak) && !other.weak.owner_before(weak);
    case Holding::Shared: return !strong.owner_before(other.strong) && !other.strong.owner_before(strong);
    case Holding::EnumValue: return cls == other.cls && enumValue == other.enumValue;
    case Holding::None: return false;
  }
  return false;
}

LuaObject* ToLuaObject(lua_State* L, int index) {
  // Light userdata have no length, so only full userdata of our size get their magic read.
  auto* object = static_cast<LuaObject*>(lua_touserdata(L, index));
  if (object == nullptr || lua_objlen(L, index) != sizeof(LuaObject)) return nullptr;
  // A foreign userdata can happen to have the same size; the magic number tells it apart.
  return object->magic == LuaObject::kMagic ? object : nullptr;
}

void* CastToClass(const LuaObject& object, const ClassInfo* target) {
  void* pointer = object.pointer;
  for (const ClassInfo* at = object.cls; at != nullptr; at = at->base) {
    if (at == target) return pointer;
    if (at->base == nullptr || pointer == nullptr) break;
    // Under multiple inheritance a base can lie at another offset, so the pointer is adjusted at
    // each step together with the class. A null pointer ends the walk above and never reaches
    // toBase.
    pointer = at->toBase(pointer);
  }
  return nullptr;
}

void* CastToType(const LuaObject& object, const std::type_info& target) {
  void* pointer = object.pointer;
  for (const ClassInfo* at = object.cls; at != nullptr; at = at->base) {
    // Compares C++ types instead of record addresses, so a plain record and the registered one
    // that replaced it both match.
    if (*at->type == target) return pointer;
    if (at->base == nullptr || pointer == nullptr) break;
    pointer = at->toBase(pointer);
  }
  return nullptr;
}

std::string DescribeValue(lua_State* L, int index) {
  if (LuaObject* object = ToLuaObject(L, index)) {
    return object->alive() ? object->cls->fullName : "destroyed " + object->cls->fullName;
  }
  switch (lua_type(L, index)) {
    // lua_tostring converts the number in its stack slot, so the slot holds a string afterwards.
    case LUA_TNUMBER: return "number " + std::string(lua_tostring(L, index));
    case LUA_TSTRING: {
      std::size_t size = 0;
      const char* text = lua_tolstring(L, index, &size);
      constexpr std::size_t kShown = 40;
      // The limit counts bytes: 40 bytes are shown whole, while 41 are cut to the first 40
      // followed by "...".
      return "string '" + std::string(text, size < kShown ? size : kShown) + (size > kShown ? "...'" : "'");
    }
    case LUA_TNONE: return "no value";
    default: return luaL_typename(L, index);
  }
}

std::shared_ptr<const tilehaven::WaitObject> ToWaitObject(const LuaObject& object) {
  if (!object.alive() || object.holding == Holding::EnumValue) return nullptr;
  void* pointer = object.pointer;
  for (const ClassInfo* at = object.cls; at != nullptr; at = at->base) {
    // The nearest class with a converter wins, and `pointer` has by then been adjusted to exactly
    // that class.
    if (at->waitObject != nullptr) return at->waitObject(pointer, object);
    if (at->base == nullptr) break;
    pointer = at->toBase(pointer);
  }
  return nullptr;
}

// ---- push --------------------------------------------------------------------------------

namespace {

// Pushes the instance metatable of `info`. Stack: +1.
void PushMetatable(lua_State* L, const ClassInfo& info) { lua_rawgeti(L, LUA_REGISTRYINDEX, info.metatableRef); }

LuaObject* NewObject(lua_State* L, const ClassInfo& info) {
  void* memory = lua_newuserdata(L, sizeof(LuaObject));
  // The header is constructed before the metatable is attached, so __gc can only meet a complete
  // LuaObject. Its pointer is still null, so it reads as not alive until the caller fills it in.
  auto* object = new (memory) LuaObject();
  object->cls = &info;
  PushMetatable(L, info);
  lua_setmetatable(L, -2);
  return object;
}

// Picks the class by trying the dynamic type, the static type, the fallback type and finally a
// plain class. It also changes ref.staticPointer where needed, so that the pointer always fits the
// returned class; callers must read it only after this call.
const ClassInfo& ClassFor(lua_State* L, LuaContext& context, ObjectRef& ref) {
  if (!context.lazyClassOfType.empty()) {
    // An object of a class registered on first use: its class comes now, before the push.
    if (ref.dynamicType != nullptr) RegisterLazyClassOf(L, *ref.dynamicType);
    RegisterLazyClassOf(L, *ref.staticType);
  }
  if (ref.dynamicType != nullptr && *ref.dynamicType != *ref.staticType) {
    if (ClassInfo* exact = context.FindClass(*ref.dynamicType)) {
      // The complete object is of the dynamic type, so its address is a pointer to it.
      ref.staticPointer = ref.completePointer;
      return *exact;
    }
  }
  if (ClassInfo* declared = context.FindClass(*ref.staticType)) return *declared;
  if (ref.fallbackType != nullptr) {
    if (ClassInfo* fallback = context.FindClass(*ref.fallbackType)) {
      ref.staticPointer = ref.fallbackPointer;
      return *fallback;
    }
  }
  return context.PlainClass(*ref.staticType, ref.waitObject, ref.gone);
}

// The cache key is only an address, so a hit has to be checked for a dead or different object. The
// class matters too: a userdata cached as Derived serves a push as Base, but one cached as Base is
// replaced when the object is pushed as Derived.
bool CachedIsUsable(const LuaObject& cached, const LuaObject& fresh) {
  return cached.alive() && cached.SameObject(fresh) && cached.cls->IsA(fresh.cls);
}

}  // namespace

void PushObject(lua_State* L, ObjectRef ref) {
  LuaContext& context = LuaContext::Of(L);
  const ClassInfo& info = ClassFor(L, context, ref);
  lua_rawgeti(L, LUA_REGISTRYINDEX, context.objectCacheRef);  // stack: cache
  // The complete object's address is the key, so pushes through different base pointers meet in
  // one entry.
  lua_pushlightuserdata(L, ref.completePointer);
  lua_rawget(L, -2);  // stack: cache, cached or nil
  // This candidate header takes over the ownership from `ref`, so the cached userdata can be
  // compared with it. On a hit, that ownership is dropped on return.
  LuaObject probe;
  probe.holding = ref.holding;
  probe.cls = &info;
  probe.pointer = ref.staticPointer;
  probe.strong = std::move(ref.strong);
  probe.weak = std::move(ref.weak);
  if (LuaObject* cached = ToLuaObject(L, -1); cached != nullptr && CachedIsUsable(*cached, probe)) {
    lua_remove(L, -2);  // stack: cached
    return;
  }
  lua_pop(L, 1);
  LuaObject* object = NewObject(L, info);  // stack: cache, userdata
  object->holding = probe.holding;
  object->pointer = probe.pointer;
  object->strong = std::move(probe.strong);
  object->weak = std::move(probe.weak);
  lua_pushlightuserdata(L, ref.completePointer);
  lua_pushvalue(L, -2);
  // Index -4 is the cache, below the userdata, the key and the copy. A stale entry for this
  // address is overwritten.
  lua_rawset(L, -4);
  lua_remove(L, -2);  // stack: userdata
}

void PushEnumValue(lua_State* L, const ClassInfo& enumeration, std::int64_t value) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, enumeration.enumValuesRef);  // stack: values
  lua_pushnumber(L, static_cast<lua_Number>(value));
  lua_rawget(L, -2);
  if (!lua_isnil(L, -1)) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  LuaObject* object = NewObject(L, enumeration);  // stack: values, userdata
  object->holding = Holding::EnumValue;
  object->enumValue = value;
  // Stores the userdata under its number, so the next push of the same value returns this one.
  lua_pushnumber(L, static_cast<lua_Number>(value));
  lua_pushvalue(L, -2);
  lua_rawset(L, -4);
  lua_remove(L, -2);
}

// ---- metamethods -------------------------------------------------------------------------

int RaiseWithPosition(lua_State* L) {
  // Level 1 is the function that called the running C function. The position goes under the
  // message before the two are joined, as in "main.lua:12: attempt to ...".
  luaL_where(L, 1);
  lua_insert(L, -2);
  lua_concat(L, 2);
  return lua_error(L);
}

const char* KeyText(lua_State* L, int index) {
  // A table as key, for example, reads as "table". Returned key text belongs to the Lua string in
  // the stack slot, so it must be used while that value is still there.
  return lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER ? lua_tostring(L, index) : luaL_typename(L, index);
}

namespace {

int RaiseNilIndex(lua_State* L) {
  lua_pushfstring(L, "attempt to index %s on a nil value", KeyText(L, 2));
  return RaiseWithPosition(L);
}

int RaiseNotAMember(lua_State* L, const LuaObject& object, const PropertyEntry& property) {
  lua_pushfstring(L, "property '%s' of %s is not a member of %s", property.name.c_str(), property.owner->fullName.c_str(),
                  object.cls->fullName.c_str());
  return RaiseWithPosition(L);
}

// Upvalue 1: the members table. Stack: object, key. The hottest path of the binding layer, so
// it makes as few API calls as it can.
int InstanceIndex(lua_State* L) {
  LuaObject* object = ToLuaObject(L, 1);
  if (object == nullptr || !object->alive()) return RaiseNilIndex(L);
  lua_rawget(L, lua_upvalueindex(1));  // stack: object, member (the key is consumed)
  // Index 2 now holds the member instead of the key. Properties are stored as light userdata, and
  // for a function or nil this call returns null, so one call separates the cases.
  auto* property = static_cast<PropertyEntry*>(lua_touserdata(L, 2));
  if (property == nullptr) return 1;  // a method (a function), or nil
  // Scripts can call one class's __index on an object of another through getmetatable.
  void* self = CastToClass(*object, property->owner);
  if (self == nullptr) return RaiseNotAMember(L, *object, *property);
  int results = property->Get(L, self);
  // A negative result means that the failure text is already stored; the Lua error is raised only
  // here, after Get has returned.
  return results >= 0 ? results : RaiseStoredError(L);
}

// Upvalue 1: the members table. Stack: object, key, value.
int InstanceNewIndex(lua_State* L) {
  LuaObject* object = ToLuaObject(L, 1);
  if (object == nullptr || !object->alive()) return RaiseNilIndex(L);
  // Looks up a copy of the key, because the error messages below still need the original at index
  // 2.
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  if (lua_type(L, -1) == LUA_TLIGHTUSERDATA) {
    auto* property = static_cast<PropertyEntry*>(lua_touserdata(L, -1));
    if (!property->writable) {
      lua_pushfstring(L, "property '%s' of %s is read-only", property->name.c_str(), object->cls->fullName.c_str());
      return RaiseWithPosition(L);
    }
    void* self = CastToClass(*object, property->owner);
    if (self == nullptr) return RaiseNotAMember(L, *object, *property);
    // The assigned value is still at index 3, under the looked-up entry.
    int results = property->Set(L, self, 3);
    return results >= 0 ? 0 : RaiseStoredError(L);
  }
  if (lua_type(L, -1) == LUA_TFUNCTION) {
    lua_pushfstring(L, "cannot assign to method '%s' of %s", KeyText(L, 2), object->cls->fullName.c_str());
  } else {
    // Writing an unknown name is an error, whereas InstanceIndex reads one as nil.
    lua_pushfstring(L, "'%s' is not a field or property of %s", KeyText(L, 2), object->cls->fullName.c_str());
  }
  return RaiseWithPosition(L);
}

// Scripts can reach this through getmetatable and call it on a live object, or more than once:
// what is left behind is an empty header that reads as a destroyed object and owns nothing.
int ObjectGc(lua_State* L) {
  LuaObject* object = ToLuaObject(L, 1);
  if (object == nullptr) return 0;
  const ClassInfo* cls = object->cls;
  object->~LuaObject();
  // The fresh header gives a repeated call something valid to destroy. It carries the magic number
  // again, and the restored class lets DescribeValue still name it as "destroyed ...".
  new (object) LuaObject();
  object->holding = Holding::None;
  object->cls = cls;
  return 0;
}

int ObjectEquals(lua_State* L) {
  LuaObject* a = ToLuaObject(L, 1);
  LuaObject* b = ToLuaObject(L, 2);
  // One object can have two userdata, for instance after a push as Base and a later one as
  // Derived; they still compare equal. Headers emptied by ObjectGc equal nothing, since SameObject
  // returns false for Holding::None.
  lua_pushboolean(L, a != nullptr && b != nullptr && a->SameObject(*b));
  return 1;
}

std::string TextOf(const LuaObject& object) {
  if (object.holding == Holding::EnumValue) {
    auto name = object.cls->enumNames.find(object.enumValue);
    // A value without a registered name reads as its number, so an unnamed 3 becomes "3".
    return name != object.cls->enumNames.end() ? name->second : std::to_string(object.enumValue);
  }
  // Has to come before the `text` call, which receives the raw object pointer.
  if (!object.alive()) return "null";
  if (object.cls->text) return object.cls->text(object.pointer);
  return object.cls->fullName;
}

int ObjectToString(lua_State* L) {
  LuaObject* object = ToLuaObject(L, 1);
  if (object == nullptr) return luaL_error(L, "__tostring: not an object of the binding layer");
  int results = Guarded(L, [L, object] {
    std::string text = TextOf(*object);
    lua_pushlstring(L, text.data(), text.size());
    return 1;
  });
  return results >= 0 ? results : RaiseStoredError(L);
}

int EnumToInt(lua_State* L) {
  LuaObject* object = ToLuaObject(L, 1);
  // Scripts can take ToInt from a value and call it with any argument, so the receiver is checked
  // here.
  if (object == nullptr || object->holding != Holding::EnumValue) return luaL_error(L, "ToInt: call it on an enumeration value with ':'");
  lua_pushnumber(L, static_cast<lua_Number>(object->enumValue));
  return 1;
}

// luaL_ref pops the value it stores, so callers that still need it push a copy first.
int NewRef(lua_State* L) { return luaL_ref(L, LUA_REGISTRYINDEX); }

// Expects the metatable on top of the stack and leaves it there.
void SetShared(lua_State* L, const char* name, int ref) {
  lua_pushstring(L, name);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  lua_rawset(L, -3);
}

}  // namespace

// Must run before the first CreateInstanceMetatable, which copies the shared references set here
// into each metatable.
void InstallObjectSupport(lua_State* L, LuaContext& context) {
  lua_newtable(L);
  lua_newtable(L);
  // Weak values let a userdata be collected once Lua holds it nowhere else; the cache alone does
  // not keep it or its object alive.
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  context.objectCacheRef = NewRef(L);
  lua_pushcfunction(L, ObjectGc);
  context.sharedGcRef = NewRef(L);
  lua_pushcfunction(L, ObjectEquals);
  context.sharedEqRef = NewRef(L);
  lua_pushcfunction(L, ObjectToString);
  context.sharedToStringRef = NewRef(L);
}

void CreateInstanceMetatable(lua_State* L, ClassInfo& info) {
  LuaContext& context = *info.context;
  lua_newtable(L);  // stack: members
  if (info.isEnum) {
    lua_pushcfunction(L, EnumToInt);
    lua_setfield(L, -2, "ToInt");
  }
  // The members table is shared by membersRef and the upvalues of both closures below, so an entry
  // added to it later is seen by reads and writes alike.
  lua_pushvalue(L, -1);
  info.membersRef = NewRef(L);
  lua_newtable(L);  // stack: members, metatable
  lua_pushliteral(L, "__index");
  lua_pushvalue(L, -3);
  lua_pushcclosure(L, InstanceIndex, 1);
  lua_rawset(L, -3);
  lua_pushliteral(L, "__newindex");
  lua_pushvalue(L, -3);
  lua_pushcclosure(L, InstanceNewIndex, 1);
  lua_rawset(L, -3);
  SetShared(L, "__gc", context.sharedGcRef);
  SetShared(L, "__eq", context.sharedEqRef);
  SetShared(L, "__tostring", context.sharedToStringRef);
  info.metatableRef = NewRef(L);  // stack: members
  lua_pop(L, 1);
}

}  // namespace tilehaven::lua
