// References that pin Lua values in the registry: LuaTableRef and LuaFunctionRef.
//
// A reference holds a registry slot of its state. It is valid while reference() is positive
// and its state is open; Dispose() frees the slot and makes the number non-positive, and so does
// destruction. A reference to nothing (nil, released, or from a closed state) compares equal to
// nullptr ("none"). References are move-only: a slot has one owner. Calls through a
// LuaFunctionRef are protected calls on the state's main thread; a Lua error comes back as
// LuaError. The call templates are defined in lua_value.h: include it where you call.
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "lua_host/binding/lua_context.h"

namespace tilehaven::lua {

class LuaRef {
 public:
  LuaRef() = default;
  // Pins the value at `index` of `L` (any thread of the state); nil pins nothing.
  LuaRef(lua_State* L, int index);
  LuaRef(LuaRef&& other) noexcept;
  LuaRef& operator=(LuaRef&& other) noexcept;
  LuaRef(const LuaRef&) = delete;
  LuaRef& operator=(const LuaRef&) = delete;
  ~LuaRef() { Dispose(); }

  int reference() const { return reference_; }
  // Positive reference and an open state.
  bool valid() const;
  void Dispose();
  // The state's main thread, or nullptr when the state is closed.
  lua_State* state() const;
  // Pushes the value (nil when none) onto `L`, a thread of the same state. Stack: +1.
  void Push(lua_State* L) const;
  // The address of the pinned value (lua_topointer), for keyed lookups; null when none.
  const void* identity() const { return identity_; }
  const LuaContext* context() const { return raw_; }

  friend bool operator==(const LuaRef& ref, std::nullptr_t) { return !ref.valid(); }

 protected:
  // Pushes the value onto the main thread after checking that the state is open; misuse
  // (none, or a closed state) throws std::logic_error. Returns the main thread.
  lua_State* PushForUse(const char* what) const;
  // For the call templates: the main thread with the traceback handler (at index `handler`) and
  // the function pushed (Stack: +2), or nullptr when the reference is none or its state closed
  // (Stack: unchanged). Inline: every call from C++ into Lua goes through it.
  lua_State* PushForCall(int& handler) const;

 private:
  std::weak_ptr<LuaContext> context_;
  LuaContext* raw_ = nullptr;
  int reference_ = LUA_NOREF;
  const void* identity_ = nullptr;
};

class LuaFunctionRef : public LuaRef {
 public:
  LuaFunctionRef() = default;
  // The value at `index` must be a function or nil; anything else throws std::invalid_argument.
  LuaFunctionRef(lua_State* L, int index);

  // Protected call with the arguments converted by LuaValue; results are dropped.
  template <class... Args>
  void Call(const Args&... args) const;
  // The same, or nothing and false when the reference is none or its state is closed.
  template <class... Args>
  bool TryCall(const Args&... args) const;
  // Protected call returning the first result converted to R.
  template <class R, class... Args>
  R Invoke(const Args&... args) const;
};

class LuaTableRef : public LuaRef {
 public:
  LuaTableRef() = default;
  // The value at `index` must be a table or nil; anything else throws std::invalid_argument.
  LuaTableRef(lua_State* L, int index);

  // `table[key]` as ordinary Lua indexing does it (metatables included), in a protected call.
  template <class T>
  T Get(std::string_view key) const;
  // `table[key] = value`, raw (no metamethods).
  template <class T>
  void Set(std::string_view key, const T& value) const;
  // The function under `key` (through the metatable), or none when it is not a function.
  LuaFunctionRef GetFunction(std::string_view key) const;

  // For the templates: pushes table[key] (protected) onto the main thread. Stack: +1.
  lua_State* PushField(std::string_view key) const;
  lua_State* PushForSet(std::string_view key) const;  // pushes table and key. Stack: +2
};

// One thread: a context that has not expired stays alive for the whole call, so the raw pointer
// is used without locking (locking on every call costs the hot paths two atomics).
inline bool LuaRef::valid() const { return reference_ > 0 && !context_.expired() && !raw_->closing(); }

inline lua_State* LuaRef::state() const { return raw_ != nullptr && !context_.expired() && !raw_->closing() ? raw_->state() : nullptr; }

inline lua_State* LuaRef::PushForCall(int& handler) const {
  lua_State* L = reference_ > 0 ? state() : nullptr;
  if (L == nullptr) return nullptr;
  int top = lua_gettop(L);
  // Lua 5.1 gives the bottom frame and every C function's frame LUA_MINSTACK slots above the
  // frame's base, and never shrinks a stack below a frame in use: an empty frame, as the frame
  // loop's calls find it, has that room already (lua_checkstack costs as much as a push of the function).
  if (top != 0 && !lua_checkstack(L, LUA_MINSTACK)) throw std::runtime_error("LuaFunctionRef: Lua stack overflow");
  handler = top + 1;
  lua_rawgeti(L, LUA_REGISTRYINDEX, raw_->tracebackRef);
  lua_rawgeti(L, LUA_REGISTRYINDEX, reference_);
  return L;
}

}  // namespace tilehaven::lua
