// Userdata for C++ objects: class descriptions, the object header, identity cache and casts.
//
// Every C++ object Lua holds is one full userdata whose body is a LuaObject: the class it was
// pushed as, a pointer to the object as that class's C++ type, and the ownership. Engine objects
// (scene objects, components) are held weakly, so a destroyed object reads as gone; records are
// held by shared ownership (a record with a `bool gone() const` reads as gone when it says so:
// views into a component); enumeration values carry their number. A weak-valued registry table
// maps each object's address to its userdata, so pushing the same object twice yields the same
// userdata (identity and equality hold in Lua). A class knows its registered base and how to
// turn a pointer to itself into a pointer to the base, so members registered on a base work on
// every derived object, also under multiple inheritance.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tilehaven {
class Component;
class WaitObject;
}  // namespace tilehaven

namespace tilehaven::lua {

class LuaContext;
struct LuaObject;
struct BoundFunction;
struct PropertyEntry;

// How a type, or a default value, reads in the surface listing (type_names.h makes them).
using TypeNamer = std::string (*)(const LuaContext& context);
using ValueText = std::function<std::string(const LuaContext& context)>;

enum class Holding : std::uint8_t { None, Weak, Shared, EnumValue };

struct ClassInfo {
  LuaContext* context = nullptr;
  const std::type_info* type = nullptr;
  std::string luaName;   // where Lua finds the class table: "OrvoABManager.LoadAssetRequest"
  std::string fullName;  // in messages; differs for generic instances ("X.Op<X.Request>")
  const ClassInfo* base = nullptr;
  void* (*toBase)(void* object) = nullptr;
  Holding holding = Holding::Shared;
  bool plain = false;  // a type nobody registered: holdable, not indexable
  bool isEnum = false;
  bool lazy = false;                                              // registered the first time Lua named it
  bool (*gone)(void* object) = nullptr;                           // engine objects, and records that can be gone
  void* (*fromComponent)(tilehaven::Component*) = nullptr;        // component classes: dynamic cast
  std::function<std::shared_ptr<tilehaven::Component>()> create;  // AddComponent from Lua
  std::function<std::string(void* object)> text;                  // __tostring of instances
  // Classes of wait objects: the object (a pointer to this class) as a shared wait object.
  std::shared_ptr<const tilehaven::WaitObject> (*waitObject)(void* object, const LuaObject&) = nullptr;
  std::unordered_map<std::int64_t, std::string> enumNames;

  // What was registered, in registration order, for the surface listing (own members only).
  std::vector<const BoundFunction*> functions;
  std::vector<const PropertyEntry*> properties;
  std::vector<std::string> constants;
  std::vector<std::pair<std::string, std::int64_t>> enumValues;

  int metatableRef = LUA_NOREF;   // instances' metatable
  int classTableRef = LUA_NOREF;  // the table Lua sees under luaName (always empty)
  int functionsRef = LUA_NOREF;   // static functions, the class table's __index
  int membersRef = LUA_NOREF;     // instance members: name -> method or property entry
  int staticsRef = LUA_NOREF;     // static members reached through the class table's __index
  int enumValuesRef = LUA_NOREF;  // enumerations: number -> the one userdata of that value

  bool IsA(const ClassInfo* other) const;
};

struct LuaObject {
  static constexpr std::uint32_t kMagic = 0x7E11A0B1u;
  std::uint32_t magic = kMagic;
  Holding holding = Holding::Shared;
  const ClassInfo* cls = nullptr;
  void* pointer = nullptr;  // the object as cls's C++ type
  std::shared_ptr<void> strong;
  std::weak_ptr<void> weak;
  std::int64_t enumValue = 0;

  bool alive() const;
  bool SameObject(const LuaObject& other) const;
};

// A property: the getter pushes one value; the setter reads the value at `valueIndex`. Both
// catch C++ failures, store the text in the context and return -1 (see bound_function.h).
struct PropertyEntry {
  const ClassInfo* owner = nullptr;  // the class whose C++ type `object` points to
  std::string name;
  bool writable = false;
  bool isStatic = false;
  TypeNamer valueType = nullptr;  // for the listing; none reads as "any"
  virtual ~PropertyEntry() = default;
  virtual int Get(lua_State* L, void* object) noexcept = 0;
  virtual int Set(lua_State* L, void* object, int valueIndex) noexcept = 0;
};

// What a push needs to know about one object; built by the typed helpers in lua_value.h.
struct ObjectRef {
  const std::type_info* staticType = nullptr;
  const std::type_info* dynamicType = nullptr;  // most derived type, for polymorphic classes
  void* staticPointer = nullptr;
  void* completePointer = nullptr;  // identity: the address of the complete object
  // Used when neither the dynamic nor the static type is registered (components: Component).
  const std::type_info* fallbackType = nullptr;
  void* fallbackPointer = nullptr;
  Holding holding = Holding::Shared;
  std::shared_ptr<void> strong;
  std::weak_ptr<void> weak;
  // What a class made on the fly for an unregistered type needs to know.
  std::shared_ptr<const tilehaven::WaitObject> (*waitObject)(void* object, const LuaObject&) = nullptr;
  bool (*gone)(void* object) = nullptr;
};

// ---- access (never raise Lua errors) -----------------------------------------------------

// The header of one of our userdata at `index`, or nullptr for anything else.
LuaObject* ToLuaObject(lua_State* L, int index);
// The object as `target`'s C++ type, or nullptr when the object's class does not derive from it.
void* CastToClass(const LuaObject& object, const ClassInfo* target);
void* CastToType(const LuaObject& object, const std::type_info& target);
// Type name for messages: the class's full name for our userdata, else Lua's type name.
std::string DescribeValue(lua_State* L, int index);
// The object as a shared wait object, when its class (or a base) is one; else nullptr.
std::shared_ptr<const tilehaven::WaitObject> ToWaitObject(const LuaObject& object);

// ---- push (C -> stack) -------------------------------------------------------------------

// Pushes the one userdata of the object (creating it on first push). Stack: +1.
void PushObject(lua_State* L, ObjectRef object);
// Pushes the one userdata of an enumeration value. Stack: +1.
void PushEnumValue(lua_State* L, const ClassInfo& enumeration, std::int64_t value);

// ---- metamethod errors -------------------------------------------------------------------

// Raises the message on top of the stack with the calling chunk's position in front.
int RaiseWithPosition(lua_State* L);
// An indexing key as messages show it: its text, or its type name when it has none.
const char* KeyText(lua_State* L, int index);

// ---- set-up ------------------------------------------------------------------------------

// Creates the identity cache and the shared metamethods. Called once by LuaState.
void InstallObjectSupport(lua_State* L, LuaContext& context);
// Creates the instance metatable of a class (members table included). Stack: unchanged.
void CreateInstanceMetatable(lua_State* L, ClassInfo& info);

}  // namespace tilehaven::lua
