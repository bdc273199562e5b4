// pb.load, pb.loadfile and pb.clear: building and installing schema generations.
//
// Each change builds a new generation in plain C++ (exceptions caught here, before any Lua call
// can raise), then installs it; the old generation lives on while a running call still holds it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "lua_modules/pb/descriptor_loader.h"
#include "lua_modules/pb/integer_text.h"
#include "lua_modules/pb/lua_values.h"
#include "lua_modules/pb/pb_module.h"
#include "lua_modules/pb/pb_state.h"

namespace tilehaven::pb {

namespace {

// kRejected means the loader refused the data; kNoMemory stands for any exception caught during
// the build.
enum class BuildStatus { kOk, kRejected, kNoMemory };

// Works on a copy, so data refused halfway leaves the current generation untouched. The function
// is noexcept and turns exceptions into a status, because they must not travel through Lua's C
// frames. Ownership moves to slot only after the load has succeeded; until then unique_ptr frees
// the copy on each way out.
BuildStatus BuildLoaded(const Schema& current, DataView data, size_t& offset, Schema** slot) noexcept {
  try {
    auto next = std::make_unique<Schema>(current);
    if (!LoadFileDescriptorSet(*next, data.data, data.size, offset)) return BuildStatus::kRejected;
    *slot = next.release();
    return BuildStatus::kOk;
  } catch (...) {
    return BuildStatus::kNoMemory;
  }
}

// Removes one field of the type at type_index; the field is given by name or by number.
BuildStatus BuildWithoutField(const Schema& current, int32_t type_index, std::string_view name, int64_t number, bool by_name,
                              Schema** slot) noexcept {
  try {
    auto next = std::make_unique<Schema>(current);
    // The copy keeps the order of types, so an index found in the current schema names the same
    // type here.
    auto& fields = next->at(type_index).fields;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      if (by_name ? it->name == name : it->number == number) {
        fields.erase(it);
        break;
      }
    }
    // Erasing shifts later fields down: without field 1 of three, field 2 sits at position 1.
    // Lists that hold positions, such as number_order, would then point at the wrong field until
    // rebuilt.
    next->Rebuild();
    *slot = next.release();
    return BuildStatus::kOk;
  } catch (...) {
    return BuildStatus::kNoMemory;
  }
}

// Stack on entry: the data's anchor at top. Pushes ok and the offset.
int LoadData(lua_State* L, DataView data) {
  int state = (PushState(L), lua_gettop(L));
  const Schema* current = PushSchema(L, state);
  // The handle is created before the build, because creating it can raise a Lua error, which must
  // not happen while a finished schema is held only by a C++ pointer. The build writes its result
  // straight into this handle.
  Schema** slot = PushSchemaHandle(L);
  int handle = lua_gettop(L);
  size_t offset = 0;
  BuildStatus status = BuildLoaded(*current, data, offset, slot);
  if (status == BuildStatus::kNoMemory) return luaL_error(L, "not enough memory to load the schema");
  // Rejected data is not a Lua error: the current generation stays installed and the caller gets
  // false with the offset.
  if (status == BuildStatus::kOk) InstallSchema(L, state, handle);
  lua_pushboolean(L, status == BuildStatus::kOk);
  lua_pushnumber(L, static_cast<lua_Number>(offset));
  return 2;
}

// Argument 1 stays on the stack throughout the call, which keeps the viewed bytes alive.
int Load(lua_State* L) {
  DataView data = CheckData(L, 1);
  return LoadData(L, data);
}

int LoadFile(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    // errno is saved at once, since the Lua calls that follow may change it.
    int error = errno;
    lua_pushnil(L);
    lua_pushfstring(L, "%s: %s", path, std::strerror(error));
    lua_pushinteger(L, error);
    return 3;
  }
  luaL_Buffer content;
  luaL_buffinit(L, &content);
  size_t n;
  // Reads whole chunks until one comes back short, which means end of file or an error. A file of
  // exactly two chunks takes a third read that returns 0.
  do {
    char* room = luaL_prepbuffer(&content);
    n = std::fread(room, 1, LUAL_BUFFERSIZE, file);
    luaL_addsize(&content, n);
  } while (n == LUAL_BUFFERSIZE);
  // A short read alone does not tell an error from the end of the file, so ferror decides. Both it
  // and errno are read before fclose, which ends the stream and may set errno.
  bool failed = std::ferror(file) != 0;
  int error = errno;
  std::fclose(file);
  luaL_pushresult(&content);
  if (failed) {
    lua_pushnil(L);
    lua_pushfstring(L, "%s: %s", path, std::strerror(error));
    lua_pushinteger(L, error);
    return 3;
  }
  size_t size = 0;
  // The string stays at the top of the stack as the anchor LoadData asks for, so bytes remains
  // valid while the schema is built.
  const char* bytes = lua_tolstring(L, -1, &size);
  return LoadData(L, DataView{bytes, size});
}

// Installs a new handle without copying from the current schema, so no type is carried over. The
// hook tables are replaced, not emptied: an encode or decode already running has the old table on
// its stack and keeps using it.
void ClearAll(lua_State* L, int state) {
  PushSchemaHandle(L);
  InstallSchema(L, state, lua_gettop(L));
  lua_pop(L, 1);
  lua_getfenv(L, state);
  for (int slot : {kSlotDecodeHooks, kSlotEncodeHooks}) {
    lua_newtable(L);
    lua_rawseti(L, -2, slot);
  }
  lua_pop(L, 1);
}

void ClearField(lua_State* L, int state, Schema& schema, int32_t type_index) {
  bool by_name = lua_type(L, 2) == LUA_TSTRING;
  size_t length = 0;
  const char* name = by_name ? lua_tolstring(L, 2, &length) : "";
  uint64_t number = 0;
  // A number that cannot be converted to an integer can match no field, so the call ends without a
  // new generation.
  if (!by_name && !NumberToInteger(luaL_checknumber(L, 2), number)) return;
  Schema** slot = PushSchemaHandle(L);
  if (BuildWithoutField(schema, type_index, std::string_view(name, length), static_cast<int64_t>(number), by_name, slot) !=
      BuildStatus::kOk) {
    luaL_error(L, "not enough memory to change the schema");
  }
  InstallSchema(L, state, lua_gettop(L));
}

// pb.clear(), pb.clear(type) and pb.clear(type, field).
int Clear(lua_State* L) {
  // Counted before PushState, whose pushed value would otherwise pass for an argument.
  int arguments = lua_gettop(L);
  int state = (PushState(L), lua_gettop(L));
  if (arguments == 0 || lua_isnil(L, 1)) {
    ClearAll(L, state);
    return 0;
  }
  const char* name = luaL_checkstring(L, 1);
  Schema* schema = PushSchema(L, state);
  int32_t index = schema->IndexOf(name);
  if (index < 0 || !schema->at(index).live()) return 0;
  if (arguments >= 2 && !lua_isnil(L, 2)) {
    ClearField(L, state, *schema, index);
  } else {
    // Clearing a whole type builds no new generation. The entry is only marked in the current
    // schema, so its index and pointers to it stay valid, and lookups such as FindCached must test
    // live().
    schema->at(index).dead = true;
  }
  return 0;
}

}  // namespace

// Enums are refused as well as dead types, because the codec can only start from a type that has
// fields.
const Type* FindMessageType(const Schema& schema, lua_State* L, int arg) {
  size_t length = 0;
  const char* name = lua_tolstring(L, arg, &length);
  const Type* type = name != nullptr ? schema.Find(std::string_view(name, length)) : nullptr;
  return type != nullptr && type->live() && type->kind != TypeKind::kEnum ? type : nullptr;
}

void RegisterSchemaFunctions(lua_State* L) {
  static const luaL_Reg functions[] = {{"load", Load}, {"loadfile", LoadFile}, {"clear", Clear}, {nullptr, nullptr}};
  for (const luaL_Reg* f = functions; f->name != nullptr; ++f) {
    lua_pushcfunction(L, f->func);
    lua_setfield(L, -2, f->name);
  }
}

}  // namespace tilehaven::pb
