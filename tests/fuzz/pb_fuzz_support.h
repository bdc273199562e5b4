// Shared by the pb fuzz targets: a Lua state with the pb modules preloaded, and a fixture
// schema built in code as a serialized FileDescriptorSet (no protoc at fuzz time).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "lua_modules/pb/lua_pb.h"

namespace pb_fuzz {

// A minimal protobuf writer for building descriptors.
class Proto {
 public:
  Proto& Varint(int field, uint64_t value) {
    Key(field, 0);
    Raw(value);
    return *this;
  }
  Proto& Bytes(int field, const std::string& value) {
    Key(field, 2);
    Raw(value.size());
    bytes_ += value;
    return *this;
  }
  Proto& Message(int field, const Proto& value) { return Bytes(field, value.bytes_); }
  const std::string& bytes() const { return bytes_; }

 private:
  void Key(int field, int wire) { Raw(static_cast<uint64_t>(field) << 3 | static_cast<uint64_t>(wire)); }
  void Raw(uint64_t value) {
    while (value >= 0x80) {
      bytes_ += static_cast<char>((value & 0x7F) | 0x80);
      value >>= 7;
    }
    bytes_ += static_cast<char>(value);
  }
  std::string bytes_;
};

enum Label { kOptional = 1, kRepeated = 3 };

inline Proto Field(const char* name, int number, int label, int type, const char* type_name = nullptr) {
  Proto field;
  field.Bytes(1, name).Varint(3, static_cast<uint64_t>(number)).Varint(4, static_cast<uint64_t>(label));
  field.Varint(5, static_cast<uint64_t>(type));
  if (type_name != nullptr) field.Bytes(6, type_name);
  return field;
}

// package fz: enum E; proto2 message M with every scalar type, nesting, recursion, repeated
// packed and unpacked, two maps, a oneof, a group and a default; proto3 message P.
inline std::string FixtureSchema() {
  static const char* const scalar_names[] = {nullptr, "d",     "f",  "i64", "u64",   "i32",  "f64",  "f32",  "b",   "s",
                                             nullptr, nullptr, "by", "u32", nullptr, "sf32", "sf64", "si32", "si64"};
  Proto m;
  m.Bytes(1, "M");
  for (int type = 1; type <= 18; ++type) {
    if (scalar_names[type] != nullptr) m.Message(2, Field(scalar_names[type], type, kOptional, type));
  }
  m.Message(2, Field("e", 14, kOptional, 14, ".fz.E"));
  m.Message(2, Field("child", 19, kOptional, 11, ".fz.M"));
  m.Message(2, Field("ri", 20, kRepeated, 5));
  m.Message(2, Field("rp", 21, kRepeated, 18).Message(8, Proto().Varint(2, 1)));
  m.Message(2, Field("rm", 22, kRepeated, 11, ".fz.M"));
  m.Message(2, Field("rs", 23, kRepeated, 9));
  m.Message(2, Field("mm", 24, kRepeated, 11, ".fz.M.MmEntry"));
  m.Message(2, Field("me", 25, kRepeated, 11, ".fz.M.MeEntry"));
  m.Message(2, Field("o1", 26, kOptional, 5).Varint(9, 0));
  m.Message(2, Field("o2", 27, kOptional, 11, ".fz.M").Varint(9, 0));
  m.Message(2, Field("g", 28, kOptional, 10, ".fz.M.G"));
  m.Message(2, Field("dflt", 30, kOptional, 5).Bytes(7, "7"));
  m.Message(8, Proto().Bytes(1, "o"));
  Proto map_option = Proto().Varint(7, 1);
  m.Message(3, Proto()
                   .Bytes(1, "MmEntry")
                   .Message(2, Field("key", 1, kOptional, 9))
                   .Message(2, Field("value", 2, kOptional, 11, ".fz.M"))
                   .Message(7, map_option));
  m.Message(3, Proto()
                   .Bytes(1, "MeEntry")
                   .Message(2, Field("key", 1, kOptional, 5))
                   .Message(2, Field("value", 2, kOptional, 14, ".fz.E"))
                   .Message(7, map_option));
  m.Message(3, Proto().Bytes(1, "G").Message(2, Field("gv", 29, kOptional, 5)));

  Proto e;
  e.Bytes(1, "E");
  e.Message(2, Proto().Bytes(1, "A").Varint(2, 0));
  e.Message(2, Proto().Bytes(1, "B").Varint(2, 1));
  e.Message(2, Proto().Bytes(1, "C").Varint(2, static_cast<uint64_t>(-1)));

  Proto p;
  p.Bytes(1, "P");
  p.Message(2, Field("x", 1, kOptional, 5));
  p.Message(2, Field("es", 2, kRepeated, 14, ".fz.E"));
  p.Message(2, Field("m", 3, kOptional, 11, ".fz.M"));
  p.Message(2, Field("opt", 4, kOptional, 5).Varint(9, 0).Varint(17, 1));
  p.Message(8, Proto().Bytes(1, "_opt"));

  Proto file2 = Proto().Bytes(1, "fz2.proto").Bytes(2, "fz").Message(4, m).Message(5, e);
  Proto file3 = Proto().Bytes(1, "fz3.proto").Bytes(2, "fz").Message(4, p).Bytes(12, "proto3");
  return Proto().Message(1, file2).Message(1, file3).bytes();
}

// A Lua state with the pb modules in package.preload; aborts if the setup chunk fails.
inline lua_State* NewState(const char* setup) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  tilehaven::pb::PreloadModules(L);
  lua_settop(L, 0);
  std::string schema = FixtureSchema();
  lua_pushlstring(L, schema.data(), schema.size());
  lua_setglobal(L, "schema");
  if (luaL_dostring(L, setup) != 0) {
    std::fprintf(stderr, "fuzz setup failed: %s\n", lua_tostring(L, -1));
    std::abort();
  }
  return L;
}

// Calls the global function `name` with the input bytes; a Lua error is fine, a crash is not.
inline void CallWithInput(lua_State* L, const char* name, const uint8_t* data, size_t size) {
  lua_getglobal(L, name);
  lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
  if (lua_pcall(L, 1, 0, 0) != 0) {
    // The check functions raise "invariant" errors deliberately; anything else is expected noise.
    const char* message = lua_tostring(L, -1);
    if (message != nullptr && std::string(message).find("invariant broken") != std::string::npos) {
      std::fprintf(stderr, "%s\n", message);
      std::abort();
    }
    lua_pop(L, 1);
  }
}

}  // namespace pb_fuzz
