// Fuzzes struct.unpack and struct.size (and pack on what unpack returned) through a real Lua state.
//
// Input: one byte choosing the initial position (0: none, else the byte as a signed number),
// then the format up to the first zero byte, then the data. Lua errors are expected outcomes;
// a crash, a sanitizer report or a broken invariant (checked by the driver below) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <lua.hpp>

#include "lua_modules/struct/lua_struct.h"

namespace {

// Returns nil, or a text saying which invariant broke.
constexpr const char* kDriver = R"lua(
local struct, pcall, unpack = struct, pcall, unpack
return function(format, data, init)
  local unpacked = {pcall(struct.unpack, format, data, init)}
  local count = #unpacked  -- unpack never yields nil, so the table has no holes
  local position = unpacked[count]
  -- A format of thousands of items may outgrow the Lua stack; that error is fine.
  if not unpacked[1] and position:find("too many results", 1, true) then return nil end
  if unpacked[1] and (type(position) ~= "number" or position < 1 or position > #data + 1) then
    return "unpack returned position " .. tostring(position) .. " for " .. #data .. " bytes"
  end
  local sized, size = pcall(struct.size, format)
  if not sized or (init ~= nil and init ~= 1) then return nil end
  -- A format of fixed size unpacks exactly when the data is long enough, and ends right after it.
  if unpacked[1] ~= (#data >= size) then
    return "size " .. size .. " but unpack of " .. #data .. " bytes: " .. tostring(unpacked[2])
  end
  if not unpacked[1] then return nil end
  if position ~= size + 1 then return "size " .. size .. " but position " .. position end
  -- Whatever unpack produced, pack takes back and lays out in the same number of bytes.
  local packed, packedData = pcall(struct.pack, format, unpack(unpacked, 2, count - 1))
  if not packed then return "pack of unpacked values failed: " .. packedData end
  if #packedData ~= size then return "size " .. size .. " but pack wrote " .. #packedData end
  return nil
end
)lua";

struct Harness {
  lua_State* L = nullptr;
  int driver = LUA_NOREF;
};

Harness& SharedHarness() {
  static Harness harness = [] {
    Harness created;
    created.L = luaL_newstate();
    luaL_openlibs(created.L);
    lua_pushcfunction(created.L, luaopen_struct);
    lua_call(created.L, 0, 0);
    if (luaL_loadstring(created.L, kDriver) != 0 || lua_pcall(created.L, 0, 1, 0) != 0) {
      std::fprintf(stderr, "struct fuzz driver: %s\n", lua_tostring(created.L, -1));
      std::abort();
    }
    created.driver = luaL_ref(created.L, LUA_REGISTRYINDEX);
    return created;
  }();
  return harness;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  if (size == 0) return 0;
  Harness& harness = SharedHarness();
  lua_State* L = harness.L;
  const auto* rest = reinterpret_cast<const char*>(input + 1);
  const std::size_t restSize = size - 1;
  const auto* separator = static_cast<const char*>(std::memchr(rest, 0, restSize));
  const std::size_t formatSize = separator != nullptr ? static_cast<std::size_t>(separator - rest) : restSize;
  const std::size_t dataStart = separator != nullptr ? formatSize + 1 : restSize;

  lua_settop(L, 0);
  lua_rawgeti(L, LUA_REGISTRYINDEX, harness.driver);
  lua_pushlstring(L, rest, formatSize);
  lua_pushlstring(L, rest + dataStart, restSize - dataStart);
  if (input[0] == 0) {
    lua_pushnil(L);
  } else {
    lua_pushinteger(L, static_cast<std::int8_t>(input[0]));
  }
  if (lua_pcall(L, 3, 1, 0) != 0 || !lua_isnil(L, -1)) {
    std::fprintf(stderr, "struct fuzz: %s\n", lua_tostring(L, -1));
    std::abort();
  }
  lua_settop(L, 0);
  return 0;
}
