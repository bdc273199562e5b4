// luaopen_pb_io: whole-file binary reads and raw writes of strings, Buffers and Slices.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lua_modules/pb/lua_pb.h"
#include "lua_modules/pb/lua_values.h"

namespace tilehaven::pb {

namespace {

// Lets scripts read whole files and write raw bytes through C stdio. Stream failures return nil, a
// message and the errno value, whereas a wrong argument type raises a Lua error. Both writing
// functions share one routine that checks, writes and then flushes.
int Failure(lua_State* L, const char* what, int error) {
  lua_pushnil(L);
  lua_pushfstring(L, "%s: %s", what, std::strerror(error));
  lua_pushinteger(L, error);
  return 3;
}

// read([path]): every byte of the file, or of standard input.
int Read(lua_State* L) {
  const char* path = luaL_optstring(L, 1, nullptr);
  FILE* file = path != nullptr ? std::fopen(path, "rb") : stdin;
  if (file == nullptr) return Failure(L, path, errno);
  luaL_Buffer content;
  luaL_buffinit(L, &content);
  size_t n;
  do {
    // fread fills the Lua buffer's own space and luaL_addsize commits just the n bytes received. A
    // short count means end of file or an error.
    n = std::fread(luaL_prepbuffer(&content), 1, LUAL_BUFFERSIZE, file);
    luaL_addsize(&content, n);
  } while (n == LUAL_BUFFERSIZE);
  // Sampled before fclose, which ends the stream's life and may change errno.
  int error = std::ferror(file) ? errno : 0;
  if (path != nullptr) std::fclose(file);
  if (error != 0) return Failure(L, path != nullptr ? path : "stdin", error);
  luaL_pushresult(&content);
  return 1;
}

// Writes arguments first..top to file; checks every argument before writing any.
int WriteAll(lua_State* L, FILE* file, int first, const char* what) {
  int top = lua_gettop(L);
  for (int i = first; i <= top; ++i) {
    DataView data{nullptr, 0};
    if (!ToData(L, i, data)) {
      luaL_argerror(L, i, lua_pushfstring(L, "string/buffer/slice expected, got %s", luaL_typename(L, i)));
    }
  }
  for (int i = first; i <= top; ++i) {
    DataView data{nullptr, 0};
    ToData(L, i, data);
    if (std::fwrite(data.data, 1, data.size, file) != data.size) return Failure(L, what, errno);
  }
  // Flushing here brings out errors on bytes stdio was still holding.
  if (std::fflush(file) != 0) return Failure(L, what, errno);
  lua_pushboolean(L, 1);
  return 1;
}

int Write(lua_State* L) { return WriteAll(L, stdout, 1, "stdout"); }

// dump(path, ...): like write, into the file path, which is truncated first.
int Dump(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  // Checked before fopen, so a bad argument neither truncates the file nor raises an error that
  // would skip fclose.
  for (int i = 2; i <= lua_gettop(L); ++i) {
    DataView data{nullptr, 0};
    if (!ToData(L, i, data)) {
      luaL_argerror(L, i, lua_pushfstring(L, "string/buffer/slice expected, got %s", luaL_typename(L, i)));
    }
  }
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return Failure(L, path, errno);
  int results = WriteAll(L, file, 2, path);
  // fclose runs whatever the outcome, but its error is reported only if the writes succeeded;
  // otherwise the first failure's three results stand.
  if (std::fclose(file) != 0 && results == 1) return Failure(L, path, errno);
  return results;
}

}  // namespace

}  // namespace tilehaven::pb

extern "C" int luaopen_pb_io(lua_State* L) {
  using namespace tilehaven::pb;
  static const luaL_Reg functions[] = {{"read", Read}, {"write", Write}, {"dump", Dump}, {nullptr, nullptr}};
  lua_newtable(L);
  for (const luaL_Reg* f = functions; f->name != nullptr; ++f) {
    lua_pushcfunction(L, f->func);
    lua_setfield(L, -2, f->name);
  }
  return 1;
}
