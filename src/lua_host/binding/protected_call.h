// Protected calls into Lua with a traceback handler; a failure comes back as a LuaError.
#pragma once

#include <lua.hpp>

#include <string>

namespace tilehaven::lua {

// Calls the function lying below `nargs` arguments at the top of the stack. On success the
// stack holds `nresults` results in its place (LUA_MULTRET: all of them); on failure the
// function and arguments are gone and LuaError (message and traceback) is thrown.
void ProtectedCall(lua_State* L, int nargs, int nresults);

// The same for callers that push the traceback handler before the function, which saves moving
// the stack: handler = PushTracebackHandler(L), push the function and the arguments, then
// ProtectedCallWithHandler(L, nargs, nresults, handler). The handler stays where it is.
int PushTracebackHandler(lua_State* L);
// Throws LuaError for the failure lua_pcall reported with `status`; the error value on top of
// the stack is popped.
[[noreturn]] void ThrowFailure(lua_State* L, int status);
// Inline: every callback from C++ into Lua goes through it.
inline void ProtectedCallWithHandler(lua_State* L, int nargs, int nresults, int handler) {
  int status = lua_pcall(L, nargs, nresults, handler);
  if (status != 0) ThrowFailure(L, status);
}

// Loads a chunk without running it; a syntax error throws LuaError. Stack: +1 (the chunk).
void LoadChunk(lua_State* L, const char* bytes, std::size_t size, const std::string& chunkName);

// "stack traceback:" and one line per level of `thread`'s call stack, from `level` on.
std::string Traceback(lua_State* thread, int level);

// Installs the traceback handler in the registry. Called once by LuaState.
void InstallTracebackHandler(lua_State* L);

// Keeps the stack top as it was when constructed; restores it when the scope is left, also by
// an exception. lua_settop never raises, so this is safe in C++ bodies.
class StackRestore {
 public:
  explicit StackRestore(lua_State* L) : L_(L), top_(lua_gettop(L)) {}
  StackRestore(lua_State* L, int top) : L_(L), top_(top) {}
  ~StackRestore() { lua_settop(L_, top_); }
  StackRestore(const StackRestore&) = delete;
  StackRestore& operator=(const StackRestore&) = delete;

 private:
  lua_State* L_;
  int top_;
};

// An index that stays valid while values are pushed.
inline int AbsoluteIndex(lua_State* L, int index) { return (index > 0 || index <= LUA_REGISTRYINDEX) ? index : lua_gettop(L) + index + 1; }

}  // namespace tilehaven::lua
