// The traceback handler, protected calls and chunk loading.
#include "lua_host/binding/protected_call.h"

#include <string>

#include "lua_host/binding/lua_error.h"

namespace tilehaven::lua {
namespace {

// Only the address matters, as a registry key that no other code can hit by accident. The value is
// not read.
char kTracebackKey;

constexpr int kLevelsShownFirst = 12;
constexpr int kLevelsShownLast = 10;

void AppendLevel(std::string& out, lua_Debug& ar) {
  out += "\n\t";
  out += ar.short_src;
  out += ':';
  // Lua reports -1 when no line is known, as for C functions.
  if (ar.currentline > 0) out += std::to_string(ar.currentline) + ':';
  // An empty namewhat means that Lua found no name, and ar.name may then be null, so it is read
  // only in this branch.
  if (*ar.namewhat != '\0') {
    out += std::string(" in function '") + ar.name + "'";
  } else if (*ar.what == 'm') {
    out += " in main chunk";
  } else if (*ar.what == 'C' || *ar.what == 't') {
    out += " ?";
  } else {
    out += " in function <" + std::string(ar.short_src) + ":" + std::to_string(ar.linedefined) + ">";
  }
}

// Lua offers no depth query, so levels are probed until lua_getstack fails.
int CountLevels(lua_State* thread, int level) {
  lua_Debug ar;
  int count = 0;
  while (lua_getstack(thread, level + count, &ar)) ++count;
  return count;
}

std::string ErrorText(lua_State* L, int index) {
  if (lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER) {
    std::size_t size = 0;
    // The explicit size keeps embedded zero bytes. For a number, lua_tolstring turns the stack
    // slot itself into a string.
    const char* text = lua_tolstring(L, index, &size);
    return std::string(text, size);
  }
  return std::string("(error object is a ") + luaL_typename(L, index) + " value)";
}

// Message handler: turns the error value into {message, traceback}. Runs where the error was
// raised, so the traceback shows the failing stack.
int TracebackHandler(lua_State* L) {
  lua_newtable(L);
  if (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER) {
    lua_pushvalue(L, 1);
  } else {
    lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  }
  lua_rawseti(L, -2, 1);
  std::string traceback;  // no Lua error can be raised while this lives: only pushes follow
  // Level 0 is this handler, so the trace starts at 1, with the function that raised the error.
  traceback = Traceback(L, 1);
  lua_pushlstring(L, traceback.data(), traceback.size());
  lua_rawseti(L, -2, 2);
  return 1;
}

}  // namespace

[[noreturn]] void ThrowFailure(lua_State* L, int status) {
  std::string message;
  std::string traceback;
  // A table is the handler's {message, traceback} pair. Load errors and memory errors do not pass
  // through the handler and arrive as a plain value, with no traceback.
  if (lua_type(L, -1) == LUA_TTABLE) {
    lua_rawgeti(L, -1, 1);
    message = ErrorText(L, -1);
    lua_rawgeti(L, -2, 2);
    if (lua_isstring(L, -1)) traceback = lua_tostring(L, -1);
    // Pops the message, the traceback and the table; the texts have been copied by now.
    lua_pop(L, 3);
  } else {
    message = ErrorText(L, -1);
    if (status == LUA_ERRERR) message = "error in the Lua error handler: " + message;
    lua_pop(L, 1);
  }
  throw LuaError(std::move(message), std::move(traceback));
}

std::string Traceback(lua_State* thread, int level) {
  std::string out = "stack traceback:";
  int total = CountLevels(thread, level);
  lua_Debug ar;
  for (int i = 0; i < total; ++i) {
    // With 30 levels, 0 to 11 are printed, then the dots, and i jumps to 20 so that 20 to 29
    // follow. Up to 22 levels are printed in full.
    if (total > kLevelsShownFirst + kLevelsShownLast && i == kLevelsShownFirst) {
      out += "\n\t...";
      i = total - kLevelsShownLast;
    }
    if (!lua_getstack(thread, level + i, &ar)) break;
    lua_getinfo(thread, "Snl", &ar);
    AppendLevel(out, ar);
  }
  return out;
}

void InstallTracebackHandler(lua_State* L) {
  lua_pushlightuserdata(L, &kTracebackKey);
  lua_pushcfunction(L, TracebackHandler);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

void ProtectedCall(lua_State* L, int nargs, int nresults) {
  // With 5 values on the stack and 2 arguments the function is at 3. The handler takes that slot
  // and moves the function to 4.
  int function = lua_gettop(L) - nargs;
  lua_pushlightuserdata(L, &kTracebackKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_insert(L, function);  // stack: handler, function, args
  int status = lua_pcall(L, nargs, nresults, function);
  // Removed before the status check, so that the error value is on top for ThrowFailure and no
  // handler is left behind on either path.
  lua_remove(L, function);  // stack: results, or the error value
  if (status != 0) ThrowFailure(L, status);
}

int PushTracebackHandler(lua_State* L) {
  lua_pushlightuserdata(L, &kTracebackKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  // An absolute index, which stays valid while the function and arguments are pushed above it.
  return lua_gettop(L);
}

void LoadChunk(lua_State* L, const char* bytes, std::size_t size, const std::string& chunkName) {
  int status = luaL_loadbuffer(L, bytes, size, chunkName.c_str());
  // A failed load leaves its message where the chunk would be, and ThrowFailure pops it.
  if (status != 0) ThrowFailure(L, status);
}

}  // namespace tilehaven::lua
