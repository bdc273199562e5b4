// Bound functions: overload sets behind one lua_CFunction, and the trampoline rule.
//
// Trampoline rule. A C++ body never runs in a frame that a Lua error could jump over: the
// lua_CFunction Lua calls (CallBoundFunction, the metamethods, Guarded callers) keeps only
// trivial locals, runs the body through a noexcept function that catches every exception and
// stores its text in the context, and only after that function has returned (its locals
// destroyed) raises the stored text with lua_error. Inside bodies only non-raising API calls are
// used (lua_to*, lua_raw*, pushes, lua_pcall); the state's allocator aborts instead of raising
// out-of-memory errors (see lua_state.cpp), so pushes cannot jump either.
//
// Dispatch (the binding surface's overload rules): a function with one form and no defaults
// checks the argument count and reports "no overload for method takes '{0}' arguments"; a
// function with several forms or with defaults takes the first form whose argument count range
// and argument types match, else "invalid arguments to method: {full name}"; constructors
// always match that way and report "invalid arguments to ctor method: {full name}". For
// methods, self is not counted and a missing or destroyed self raises the nil-index error.
#pragma once

#include <lua.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "lua_host/binding/lua_object.h"

namespace tilehaven::lua {

class LuaContext;
struct ClassInfo;

// A value on the stack that does not convert: thrown by LuaValue<T>::Get with the stack index.
class ConversionError : public std::runtime_error {
 public:
  ConversionError(int index, const std::string& text) : std::runtime_error(text), index_(index) {}
  int index() const { return index_; }

 private:
  int index_;
};

// An error raised in Lua with exactly this text (after the caller's position).
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "attempt to index {member} on a nil value"
ScriptError NilIndexError(const std::string& member);

struct Form {
  int minArgs = 0;
  int maxArgs = 0;
  // For the surface listing: the parameters Lua passes, the defaults of the last ones, the result.
  std::vector<TypeNamer> parameters;
  std::vector<ValueText> defaults;
  TypeNamer result = nullptr;
  virtual ~Form() = default;
  virtual bool Matches(lua_State* L, int first, int count) const = 0;
  // Converts the arguments, calls, pushes the results; returns their number. May throw.
  virtual int Call(lua_State* L, void* self, int first, int count) const = 0;
};

enum class FunctionKind : unsigned char { Static, Method, Constructor };

struct BoundFunction {
  LuaContext* context = nullptr;
  const ClassInfo* owner = nullptr;  // methods: the class self is converted to
  std::string name;
  std::string fullName;  // "OrvoABManager.AssetBundleManager.ReadyRes", "X.New"
  FunctionKind kind = FunctionKind::Static;
  bool hasDefaults = false;
  std::vector<std::unique_ptr<Form>> forms;

  bool singleForm() const { return forms.size() == 1 && !hasDefaults && kind != FunctionKind::Constructor; }
};

// The lua_CFunction of every bound function; upvalue 1 is its BoundFunction (light userdata).
int CallBoundFunction(lua_State* L);
// Pushes the closure of a bound function. Stack: +1.
void PushBoundFunction(lua_State* L, BoundFunction& function);

// Stores the text of the exception being handled in the state's context. Call inside a catch.
void StoreCurrentException(lua_State* L) noexcept;
// Raises the stored text as a Lua error, prefixed with the calling Lua position. Never returns.
int RaiseStoredError(lua_State* L);

// Runs `body` (returning the number of results) under the trampoline rule: returns its result,
// or -1 after storing the failure. The caller returns RaiseStoredError(L) on -1.
template <class Body>
int Guarded(lua_State* L, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    StoreCurrentException(L);
    return -1;
  }
}

}  // namespace tilehaven::lua
