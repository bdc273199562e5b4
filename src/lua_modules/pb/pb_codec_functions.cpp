// pb.encode, pb.decode, pb.pack and pb.unpack.
#include "lua_modules/pb/codec.h"
#include "lua_modules/pb/pb_module.h"

namespace tilehaven::pb {

namespace {

// Stack slots pushed by Prepare, after the call's own arguments.
struct Call {
  State* state;
  Schema* schema;
  const Type* type;
  int env;     // the state's environment table
  int handle;  // the schema handle, which keeps this generation alive for the whole call
  int names;   // the generation's name table
  int hooks;
};

const Type* FindCached(lua_State* L, const Call& call, const char* name) {
  State* state = call.state;
  TypeCache& cache = state->type_cache;
  if (cache.generation == state->generation && cache.name == name) {
    return cache.type->live() ? cache.type : nullptr;
  }
  const Type* type = FindMessageType(*call.schema, L, 1);
  if (type != nullptr) {
    lua_pushvalue(L, 1);
    lua_rawseti(L, call.env, kSlotTypeName);
    cache = TypeCache{state->generation, type, name};
  }
  return type;
}

Call Prepare(lua_State* L, StateSlot hooks_slot) {
  const char* name = luaL_checkstring(L, 1);
  Call call{};
  call.state = PushState(L);
  int top = lua_gettop(L);
  lua_getfenv(L, top);
  call.env = top + 1;
  lua_rawgeti(L, call.env, kSlotSchema);
  call.handle = top + 2;
  call.schema = *static_cast<Schema**>(lua_touserdata(L, call.handle));
  lua_rawgeti(L, call.env, kSlotNames);
  call.names = top + 3;
  lua_rawgeti(L, call.env, hooks_slot);
  call.hooks = top + 4;
  call.type = FindCached(L, call, name);
  if (call.type == nullptr) {
    luaL_argerror(L, 1, lua_pushfstring(L, "type '%s' does not exists", lua_tostring(L, 1)));
  }
  return call;
}

// Pushes the state's spare buffer, marked busy so that a nested encode (from a hook) makes its
// own, or a new buffer when the spare is busy or missing. An encode that fails leaves the mark
// set; the next encode then makes a new spare.
ByteBuffer* TakeSpareBuffer(lua_State* L, const Call& call, bool& is_spare) {
  is_spare = false;
  if (!call.state->spare_busy) {
    lua_rawgeti(L, call.env, kSlotSpareBuffer);
    if (auto* spare = static_cast<ByteBuffer*>(lua_touserdata(L, -1))) {  // only ever one of our buffers
      call.state->spare_busy = true;
      spare->size = 0;
      is_spare = true;
      return spare;
    }
    lua_pop(L, 1);
  }
  return PushNewBuffer(L);
}

// Pushes the encoded result: the given buffer, or the bytes as a string, after which the buffer
// at buffer_index is the state's free spare.
int FinishEncode(lua_State* L, const Call& call, ByteBuffer* out, int given_buffer, int buffer_index, bool is_spare) {
  if (given_buffer != 0) {
    lua_pushvalue(L, given_buffer);
    return 1;
  }
  lua_pushlstring(L, out->data != nullptr ? out->data : "", out->size);
  if (out->capacity > 65536) BufferFree(out);  // do not keep a big message's memory around
  out->size = 0;
  if (!is_spare) {
    lua_pushvalue(L, buffer_index);
    lua_rawseti(L, call.env, kSlotSpareBuffer);
  }
  call.state->spare_busy = false;
  return 1;
}

int Encode(lua_State* L) {
  lua_settop(L, 3);
  Call call = Prepare(L, kSlotEncodeHooks);
  ByteBuffer* out = TestBuffer(L, 3);
  int given = out != nullptr ? 3 : 0;
  bool is_spare = false;
  if (out == nullptr) out = TakeSpareBuffer(L, call, is_spare);
  int buffer = lua_gettop(L);
  Encoder e{L, call.schema, call.state->options, out, call.names, call.hooks, 0};
  int value = ApplyEncodeHook(e, *call.type, 2);
  if (!lua_istable(L, value)) luaL_typerror(L, 2, "table");
  EncodeMessage(e, *call.type, value);
  return FinishEncode(L, call, out, given, buffer, is_spare);
}

DataView OptionalData(lua_State* L, int arg) {
  if (lua_isnoneornil(L, arg)) return DataView{"", 0};
  return CheckData(L, arg);
}

// Pushes the metatable set for new arrays or maps when use_default_metatable is on, and returns
// its stack index; 0 (nothing pushed) when there is none to give.
int PushDefaultMetatable(lua_State* L, const Call& call, StateSlot slot) {
  if (call.state->options.defaults != DefaultsMode::kMetatable) return 0;
  lua_rawgeti(L, call.env, slot);
  if (lua_istable(L, -1)) return lua_gettop(L);
  lua_pop(L, 1);
  return 0;
}

Decoder NewDecoder(lua_State* L, const Call& call, const DataView& data) {
  Decoder d;  // the type chain is filled as it is used, so it is left uninitialized
  d.L = L;
  d.schema = call.schema;
  d.options = call.state->options;
  d.base = data.data;
  d.handle = call.handle;
  d.names = call.names;
  d.hooks = call.hooks;
  d.array_metatable = PushDefaultMetatable(L, call, kSlotArrayMetatable);
  d.map_metatable = PushDefaultMetatable(L, call, kSlotMapMetatable);
  d.depth = 0;
  d.chain_length = 0;
  return d;
}

// Decodes data as the call's type into the table at stack index into, when that holds a table,
// or into a new table, and pushes the result.
int DecodeCall(lua_State* L, const Call& call, const DataView& data, int into) {
  Decoder d = NewDecoder(L, call, data);
  if (into != 0 && lua_istable(L, into)) {
    lua_pushvalue(L, into);
    DecodeMessage(d, *call.type, data.data, data.data + data.size, into, false);
    CallDecodeHook(d, *call.type);
  } else {
    PushDecoded(d, *call.type, data.data, data.data + data.size);
  }
  return 1;
}

int Decode(lua_State* L) {
  lua_settop(L, 3);
  Call call = Prepare(L, kSlotDecodeHooks);
  return DecodeCall(L, call, OptionalData(L, 2), 3);
}

// pb.pack(type [, buffer], v1, v2, ...): the values of the fields in field-number order.
int Pack(lua_State* L) {
  int arguments = lua_gettop(L);
  ByteBuffer* out = TestBuffer(L, 2);
  int given = out != nullptr ? 2 : 0;
  int first = out != nullptr ? 3 : 2;
  Call call = Prepare(L, kSlotEncodeHooks);
  bool is_spare = false;
  if (out == nullptr) out = TakeSpareBuffer(L, call, is_spare);
  int buffer = lua_gettop(L);
  Encoder e{L, call.schema, call.state->options, out, call.names, call.hooks, 0};
  const Type& type = *call.type;
  for (size_t i = 0; i < type.number_order.size() && first + int(i) <= arguments; ++i) {
    int value = first + static_cast<int>(i);
    if (!lua_isnil(L, value)) EncodeField(e, type.fields[type.number_order[i]], value);
  }
  return FinishEncode(L, call, out, given, buffer, is_spare);
}

// Whether the field at position is still nil in the fresh table being decoded.
bool Missing(lua_State* L, const Field& field, size_t position, int table, uint64_t seen) {
  if (position < 64) return (seen >> position & 1) == 0;
  lua_pushlstring(L, field.name.data(), field.name.size());
  lua_rawget(L, table);
  bool missing = lua_isnil(L, -1);
  lua_pop(L, 1);
  return missing;
}

// In the copy and metatable modes, a repeated message field missing from the data unpacks as
// one default message, and a map as one default entry, as the reference module gives them.
// Returns seen with those fields added.
uint64_t AddUnpackDefaults(Decoder& d, const Type& type, int table, uint64_t seen) {
  DefaultsMode mode = EffectiveDefaults(d.options, type);
  if (mode != DefaultsMode::kCopy && mode != DefaultsMode::kMetatable) return seen;
  for (size_t position = 0; position < type.fields.size(); ++position) {
    const Field& field = type.fields[position];
    if (!field.repeated || !field.is_message() || field.type_index < 0) continue;
    const Type& target = d.schema->at(field.type_index);
    if (!target.live() || !Missing(d.L, field, position, table, seen)) continue;
    lua_pushlstring(d.L, field.name.data(), field.name.size());
    PushDecoded(d, target, nullptr, nullptr);
    lua_rawset(d.L, table);
    if (position < 64) seen |= uint64_t{1} << position;
  }
  return seen;
}

// pb.unpack(type, data): one value per field in field-number order.
int Unpack(lua_State* L) {
  lua_settop(L, 2);
  Call call = Prepare(L, kSlotDecodeHooks);
  DataView data = CheckData(L, 2);
  Decoder d = NewDecoder(L, call, data);
  const Type& type = *call.type;
  lua_createtable(L, 0, static_cast<int>(type.fields.size()));
  int table = lua_gettop(L);
  uint64_t seen = DecodeMessage(d, type, data.data, data.data + data.size, table, true);
  seen = AddUnpackDefaults(d, type, table, seen);
  ApplyDefaults(d, type, table, seen);
  int count = static_cast<int>(type.number_order.size());
  if (!lua_checkstack(L, count)) return luaL_error(L, "too many fields to unpack in '%s'", type.full_name.c_str());
  // Read through the metatable, so the metatable mode gives missing scalars their defaults.
  for (int32_t position : type.number_order) {
    const std::string& name = type.fields[position].name;
    lua_pushlstring(L, name.data(), name.size());
    lua_gettable(L, table);
  }
  return count;
}

}  // namespace

int DecodeView(lua_State* L, const DataView& data) {
  Call call = Prepare(L, kSlotDecodeHooks);
  return DecodeCall(L, call, data, 0);
}

void RegisterCodecFunctions(lua_State* L) {
  static const luaL_Reg functions[] = {{"encode", Encode}, {"decode", Decode}, {"pack", Pack}, {"unpack", Unpack}, {nullptr, nullptr}};
  for (const luaL_Reg* f = functions; f->name != nullptr; ++f) {
    lua_pushcfunction(L, f->func);
    lua_setfield(L, -2, f->name);
  }
}

}  // namespace tilehaven::pb
