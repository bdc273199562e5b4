// Per-state bookkeeping of the binding layer: registered classes, bound functions, pending errors.
//
// One LuaContext belongs to one lua_State and all its threads; it is reachable from any of them
// through the registry (ContextOf). The LuaState host owns it through a shared pointer and
// references hold weak pointers, so a reference that outlives its state knows it and does nothing.
// `closing` is set before lua_close, so that destructors running inside the final collection
// (userdata finalisers releasing records that hold references) never touch the dying state.
#pragma once

#include <lua.hpp>

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace tilehaven {
class WaitObject;
}

namespace tilehaven::lua {

struct ClassInfo;
struct LuaObject;
struct BoundFunction;
struct PropertyEntry;
class CoroutineScheduler;
class FrameBeats;

// A Lua-assigned event handler held by a C++ event (see bindings/event_field.h).
class EventSlotBase {
 public:
  virtual ~EventSlotBase() = default;
  // Drops the Lua handler; the state is closing.
  virtual void Clear() = 0;
};

class LuaContext {
 public:
  explicit LuaContext(lua_State* state);
  ~LuaContext();
  LuaContext(const LuaContext&) = delete;
  LuaContext& operator=(const LuaContext&) = delete;

  lua_State* state() const { return state_; }
  bool closing() const { return closing_; }
  void MarkClosing() { closing_ = true; }

  // Installs the context into the state's registry; `self` is what references keep weakly.
  static void Install(lua_State* L, const std::shared_ptr<LuaContext>& self);
  // The context of a state where the binding layer is installed; misuse throws std::logic_error.
  static LuaContext& Of(lua_State* L);
  // The same, or nullptr; never throws (for error paths).
  static LuaContext* Find(lua_State* L) noexcept;
  std::weak_ptr<LuaContext> weak() const { return self_; }

  // ---- classes ------------------------------------------------------------------------
  ClassInfo* FindClass(const std::type_info& type) const;
  ClassInfo* FindClass(const std::string& luaName) const;  // full Lua name or unique short name
  ClassInfo& AddClass(std::unique_ptr<ClassInfo> info);
  // Every class, registered or plain, in the order they were added.
  std::vector<const ClassInfo*> classes() const;
  // A nameless class for a type nobody registered: Lua can hold such objects, not index them.
  // `waitObject` and `gone` as in ClassInfo, for wait objects and weakly held objects.
  ClassInfo& PlainClass(const std::type_info& type,
                        std::shared_ptr<const tilehaven::WaitObject> (*waitObject)(void*, const LuaObject&) = nullptr,
                        bool (*gone)(void*) = nullptr);

  // Classes registered on first use (class_registry.h, RegisterLazily), by full Lua name, and
  // whether one of them is being registered now (its classes are marked lazy).
  std::unordered_map<std::string, std::function<void(lua_State*)>> lazyClasses;
  std::unordered_map<std::type_index, std::string> lazyClassOfType;  // C++ type -> its waiting class
  bool registeringLazily = false;

  // Owned here, referenced from Lua closures as light userdata: they live as long as the state.
  BoundFunction& Own(std::unique_ptr<BoundFunction> function);
  PropertyEntry& Own(std::unique_ptr<PropertyEntry> property);

  // The text of a C++ failure between the catch that stored it and the lua_error that raises it.
  std::string pendingError;

  // Registry references of the closures every class metatable shares (Lua compares
  // metamethods by identity, so __eq must be one closure for all classes).
  int objectCacheRef = LUA_NOREF;
  int sharedGcRef = LUA_NOREF;
  int sharedEqRef = LUA_NOREF;
  int sharedToStringRef = LUA_NOREF;
  // The traceback handler under a number: references push it with one array lookup.
  int tracebackRef = LUA_NOREF;

  // Lua-assigned handlers of events, by the address of the event.
  std::unordered_map<const void*, std::weak_ptr<EventSlotBase>> eventSlots;
  void ClearEventSlots();

  // Run (latest first) just before the state closes, while it is still usable.
  void OnClose(std::function<void()> hook) { closeHooks_.push_back(std::move(hook)); }
  void RunCloseHooks();

  CoroutineScheduler& coroutines() { return *coroutines_; }
  FrameBeats& beats() { return *beats_; }

 private:
  lua_State* state_;
  bool closing_ = false;
  std::weak_ptr<LuaContext> self_;
  std::vector<std::unique_ptr<ClassInfo>> classes_;
  std::unordered_map<std::type_index, ClassInfo*> byType_;
  std::unordered_map<std::string, ClassInfo*> byName_;
  std::unordered_map<std::string, ClassInfo*> byShortName_;  // null when two classes share it
  std::vector<std::unique_ptr<BoundFunction>> functions_;
  std::vector<std::unique_ptr<PropertyEntry>> properties_;
  std::vector<std::function<void()>> closeHooks_;
  std::unique_ptr<CoroutineScheduler> coroutines_;
  std::unique_ptr<FrameBeats> beats_;
};

}  // namespace tilehaven::lua
