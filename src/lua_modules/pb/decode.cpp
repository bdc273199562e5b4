// Protobuf wire bytes -> Lua tables.
#include <cstdarg>
#include <cstdio>

#include "lua_modules/pb/codec.h"
#include "lua_modules/pb/wire.h"

namespace tilehaven::pb {

namespace {

// Formats into a local array (no destructor) so the message can carry 64-bit lengths.
[[noreturn]] void Fail(lua_State* L, const char* format, ...) {
  char message[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  lua_pushstring(L, message);
  lua_error(L);
  __builtin_unreachable();
}

// Names come from the generation's name table: no hashing on the hot path.
inline void PushName(Decoder& d, int32_t id) { lua_rawgeti(d.L, d.names, id); }

long long Offset(const Decoder& d, const char* p) { return static_cast<long long>(p - d.base) + 1; }

uint64_t TakeVarint(Decoder& d, const char*& p, const char* end) {
  uint64_t value = 0;
  if (!ReadVarint(p, end, value)) Fail(d.L, "invalid varint value at offset %lld", Offset(d, p));
  return value;
}

uint32_t TakeFixed32(Decoder& d, const char*& p, const char* end) {
  uint32_t value = 0;
  if (!ReadFixed32(p, end, value)) Fail(d.L, "invalid fixed32 value at offset %lld", Offset(d, p));
  return value;
}

uint64_t TakeFixed64(Decoder& d, const char*& p, const char* end) {
  uint64_t value = 0;
  if (!ReadFixed64(p, end, value)) Fail(d.L, "invalid fixed64 value at offset %lld", Offset(d, p));
  return value;
}

// Reads a length prefix and returns the end of the bytes that follow it.
const char* TakeBytes(Decoder& d, const char*& p, const char* end) {
  uint64_t length = 0;
  if (!ReadVarint(p, end, length)) Fail(d.L, "invalid bytes length: 0 (at offset %lld)", Offset(d, p));
  if (length > uint64_t(end - p)) {
    Fail(d.L, "unfinished bytes (len %llu at offset %lld)", static_cast<unsigned long long>(length), Offset(d, p));
  }
  return p + length;
}

void MismatchError(Decoder& d, const Field& field, const char* p, uint32_t wire) {
  // A field without a type matches no wire type, so every value of it ends up here.
  if (field.type == FieldType::kUnresolved) Fail(d.L, "unknown type %s", FieldTypeName(field.type));
  Fail(d.L, "type mismatch for %s%sfield '%s' at offset %lld, %s expected for type %s, got %s", field.packed ? "packed " : "",
       field.repeated ? "repeated " : "", field.name.c_str(), Offset(d, p), WireTypeName(FieldWireType(field.type)),
       FieldTypeName(field.type), WireTypeName(wire));
}

const Type* TargetType(const Decoder& d, const Field& field) { return field.type_index >= 0 ? &d.schema->at(field.type_index) : nullptr; }

// Names are looked up by the value's low 32 bits, as enum numbers are int32; a number without a
// name is pushed as the whole unsigned 64-bit value, as uint64 fields are.
void PushEnum(Decoder& d, const Field& field, uint64_t raw) {
  const Type* type = TargetType(d, field);
  const EnumValue* value = nullptr;
  if (type != nullptr && !d.options.enum_as_value) value = type->FindValue(int64_t{static_cast<int32_t>(raw)});
  if (value != nullptr) {
    PushName(d, value->name_id);
  } else {
    PushInteger(d.L, raw, true, d.options.int64);
  }
  if (type != nullptr) CallDecodeHook(d, *type);
}

void PushIntegerOfType(lua_State* L, FieldType type, uint64_t raw, Int64Mode mode) {
  switch (type) {
    case FieldType::kInt32:
    case FieldType::kSint32:
    case FieldType::kSfixed32: lua_pushnumber(L, static_cast<int32_t>(raw)); return;
    case FieldType::kUint32:
    case FieldType::kFixed32: lua_pushnumber(L, static_cast<uint32_t>(raw)); return;
    case FieldType::kUint64:
    case FieldType::kFixed64: PushInteger(L, raw, true, mode); return;
    default: PushInteger(L, raw, false, mode); return;
  }
}

// Finds the end tag of a group whose start tag has been read; returns the end of its content.
const char* TakeGroup(Decoder& d, const Field& field, const char*& p, const char* end) {
  const char* start = p;
  const char* content_end = nullptr;
  if (!SkipValue(p, end, kWireGroupStart, static_cast<uint32_t>(field.number), &content_end)) {
    Fail(d.L, "invalid group value at offset %lld", Offset(d, start));
  }
  return content_end;
}

// Reads one value of the field's own wire type at p and pushes it.
void PushValue(Decoder& d, const Field& field, const char*& p, const char* end) {
  Int64Mode mode = d.options.int64;
  switch (field.type) {
    case FieldType::kDouble: lua_pushnumber(d.L, BitsToDouble(TakeFixed64(d, p, end))); return;
    case FieldType::kFloat: lua_pushnumber(d.L, BitsToFloat(TakeFixed32(d, p, end))); return;
    case FieldType::kBool: lua_pushboolean(d.L, TakeVarint(d, p, end) != 0); return;
    case FieldType::kSint32: PushIntegerOfType(d.L, field.type, ZigZagDecode32(static_cast<uint32_t>(TakeVarint(d, p, end))), mode); return;
    case FieldType::kSint64: PushIntegerOfType(d.L, field.type, ZigZagDecode64(TakeVarint(d, p, end)), mode); return;
    case FieldType::kFixed32:
    case FieldType::kSfixed32: PushIntegerOfType(d.L, field.type, TakeFixed32(d, p, end), mode); return;
    case FieldType::kFixed64:
    case FieldType::kSfixed64: PushIntegerOfType(d.L, field.type, TakeFixed64(d, p, end), mode); return;
    case FieldType::kEnum: PushEnum(d, field, TakeVarint(d, p, end)); return;
    case FieldType::kString:
    case FieldType::kBytes: {
      const char* stop = TakeBytes(d, p, end);
      lua_pushlstring(d.L, p, static_cast<size_t>(stop - p));
      p = stop;
      return;
    }
    case FieldType::kUnresolved: MismatchError(d, field, p, kNoWire); return;
    case FieldType::kMessage: {
      const char* stop = TakeBytes(d, p, end);
      const Type* type = TargetType(d, field);
      if (type != nullptr) {
        PushDecoded(d, *type, p, stop);
      } else {
        lua_newtable(d.L);
      }
      p = stop;
      return;
    }
    case FieldType::kGroup: {
      const char* start = p;
      const char* stop = TakeGroup(d, field, p, end);
      const Type* type = TargetType(d, field);
      if (type != nullptr) {
        PushDecoded(d, *type, start, stop);
      } else {
        lua_newtable(d.L);
      }
      return;
    }
    default: PushIntegerOfType(d.L, field.type, TakeVarint(d, p, end), mode); return;
  }
}

// Pushes the zero value of a map entry's missing key or value.
void PushZero(Decoder& d, const Field& field) {
  switch (field.type) {
    case FieldType::kString:
    case FieldType::kBytes: lua_pushliteral(d.L, ""); return;
    case FieldType::kBool: lua_pushboolean(d.L, 0); return;
    case FieldType::kEnum: PushEnum(d, field, 0); return;
    case FieldType::kMessage:
    case FieldType::kGroup: {
      const Type* type = TargetType(d, field);
      if (type != nullptr) {
        PushDecoded(d, *type, nullptr, nullptr);
      } else {
        lua_newtable(d.L);
      }
      return;
    }
    default: lua_pushnumber(d.L, 0); return;
  }
}

// Pushes a new array or map table, with the metatable given for it under use_default_metatable
// (metatable is its stack index, 0 for none).
inline void NewArray(Decoder& d, int size_hint, int metatable) {
  lua_createtable(d.L, size_hint, 0);
  if (metatable != 0) {
    lua_pushvalue(d.L, metatable);
    lua_setmetatable(d.L, -2);
  }
}

// Pushes the array held by table[field], creating it when missing.
void PushArray(Decoder& d, const Field& field, int table, int size_hint, int metatable) {
  PushName(d, field.name_id);
  lua_rawget(d.L, table);
  if (lua_istable(d.L, -1)) return;
  lua_pop(d.L, 1);
  NewArray(d, size_hint, metatable);
  PushName(d, field.name_id);
  lua_pushvalue(d.L, -2);
  lua_rawset(d.L, table);
}

// Counts the values of a packed run, so its array is allocated once.
int PackedCount(const Field& field, const char* p, const char* end) {
  uint32_t wire = FieldWireType(field.type);
  if (wire == kWire32Bit) return static_cast<int>((end - p) / 4);
  if (wire == kWire64Bit) return static_cast<int>((end - p) / 8);
  int count = 0;
  for (; p < end; ++p) count += (static_cast<uint8_t>(*p) & 0x80) == 0;
  return count;
}

void DecodeMapEntry(Decoder& d, const Field& field, const Type& entry, const char* p, const char* end, int map) {
  const Field* key = entry.FindField(int64_t{1});
  const Field* value = entry.FindField(int64_t{2});
  int base = lua_gettop(d.L);
  lua_pushnil(d.L);
  lua_pushnil(d.L);
  while (p < end) {
    uint64_t tag = 0;
    if (!ReadVarint(p, end, tag)) break;
    uint32_t wire = static_cast<uint32_t>(tag & 7);
    if ((tag >> 3) == 0) continue;  // field number 0 is never valid: only the tag is skipped
    const Field* item = (tag >> 3) == 1 ? key : (tag >> 3) == 2 ? value : nullptr;
    if (item == nullptr) {
      if (!SkipValue(p, end, wire, static_cast<uint32_t>(tag >> 3))) break;
      continue;
    }
    if (wire != item->wire) MismatchError(d, *item, p, wire);
    PushValue(d, *item, p, end);
    lua_replace(d.L, item == key ? base + 1 : base + 2);
  }
  if (key == nullptr || value == nullptr) {
    lua_settop(d.L, base);
    return;
  }
  if (lua_isnil(d.L, base + 1)) {
    PushZero(d, *key);
    lua_replace(d.L, base + 1);
  }
  if (lua_isnil(d.L, base + 2)) {
    PushZero(d, *value);
    lua_replace(d.L, base + 2);
  }
  lua_rawset(d.L, map);
  (void)field;
}

// The message table being filled; in a table made for this decode a field whose seen bit is
// clear is known to be nil. Bits are set only for fields that are now non-nil.
struct Sink {
  int table;
  bool fresh;
  uint64_t seen;
};

bool KnownAbsent(const Sink& sink, size_t position) { return sink.fresh && position < 64 && (sink.seen >> position & 1) == 0; }

// Pushes the array (or map) of a repeated field to add to and returns its next index. A field
// known to be absent gets a new table with the name pushed below it, for CloseArray to store.
int OpenArray(Decoder& d, const Field& field, const Sink& sink, size_t position, int size_hint, int metatable, bool& created) {
  created = KnownAbsent(sink, position);
  if (created) {
    PushName(d, field.name_id);
    NewArray(d, size_hint, metatable);
    return 1;
  }
  PushArray(d, field, sink.table, size_hint, metatable);
  return static_cast<int>(lua_objlen(d.L, -1)) + 1;
}

// Stores a new array, and restores the stack top from before OpenArray.
void CloseArray(Decoder& d, const Sink& sink, int array, bool created) {
  lua_settop(d.L, array);
  if (created) {
    lua_rawset(d.L, sink.table);
  } else {
    lua_settop(d.L, array - 1);
  }
}

// Returns whether the field is set now. An empty packed run gives a packed proto2 field its
// (empty) array, and any other field nothing.
bool DecodeRepeated(Decoder& d, const Field& field, size_t position, uint32_t wire, const char*& p, const char* end, const Sink& sink) {
  const Type* target = TargetType(d, field);
  bool is_map = IsMapField(field, target);
  bool packed_run = wire == kWireBytes && IsPackable(field.type);
  if (!packed_run && wire != field.wire) MismatchError(d, field, p, wire);
  bool created = false;
  if (is_map) {
    OpenArray(d, field, sink, position, 0, d.map_metatable, created);
    int map = lua_gettop(d.L);
    const char* stop = TakeBytes(d, p, end);
    DecodeMapEntry(d, field, *target, p, stop, map);
    p = stop;
    CloseArray(d, sink, map, created);
    return true;
  }
  if (packed_run) {
    const char* stop = TakeBytes(d, p, end);
    bool keeps_empty = field.packed && !field.no_presence;  // what encode writes back as the same run
    if (stop == p && !keeps_empty) return position < 64 && (sink.seen >> position & 1) != 0;
    int next = OpenArray(d, field, sink, position, PackedCount(field, p, stop), d.array_metatable, created);
    int array = lua_gettop(d.L);
    if (field.type == FieldType::kInt32) {  // the common packed type, without the per-value switch
      while (p < stop) {
        lua_pushnumber(d.L, static_cast<int32_t>(TakeVarint(d, p, stop)));
        lua_rawseti(d.L, array, next++);
      }
    }
    while (p < stop) {
      PushValue(d, field, p, stop);
      lua_rawseti(d.L, array, next++);
    }
    CloseArray(d, sink, array, created);
    return true;
  }
  int next = OpenArray(d, field, sink, position, 0, d.array_metatable, created);
  int array = lua_gettop(d.L);
  PushValue(d, field, p, end);
  lua_rawseti(d.L, array, next);
  CloseArray(d, sink, array, created);
  return true;
}

// Sets table[oneof] = member, clearing the member the oneof held before.
void MarkOneof(Decoder& d, const Type& type, const Field& field, int table) {
  if (field.oneof_index < 0 || static_cast<size_t>(field.oneof_index) >= type.oneofs.size()) return;
  int32_t oneof = type.oneof_name_ids[field.oneof_index];
  PushName(d, oneof);
  lua_rawget(d.L, table);
  if (lua_type(d.L, -1) == LUA_TSTRING && field.name != lua_tostring(d.L, -1)) {
    lua_pushnil(d.L);
    lua_rawset(d.L, table);  // key: the previous member's name
  } else {
    lua_pop(d.L, 1);
  }
  PushName(d, oneof);
  PushName(d, field.name_id);
  lua_rawset(d.L, table);
}

// Returns whether the field is set now.
bool DecodeField(Decoder& d, const Type& type, const Field& field, size_t position, uint32_t wire, const char*& p, const char* end,
                 const Sink& sink) {
  if (field.repeated) return DecodeRepeated(d, field, position, wire, p, end, sink);
  if (wire != field.wire) MismatchError(d, field, p, wire);
  PushName(d, field.name_id);
  PushValue(d, field, p, end);
  lua_rawset(d.L, sink.table);
  if (field.oneof_index >= 0) MarkOneof(d, type, field, sink.table);
  return true;
}

// ---- defaults ----

const EnumValue* ZeroValue(const Schema& schema, const Field& field) {
  return field.type_index >= 0 ? schema.at(field.type_index).FindValue(int64_t{0}) : nullptr;
}

// Pushes the default of one field of owner; false (nothing pushed) when it has none.
bool PushFieldDefault(lua_State* L, const Options& options, const Schema& schema, const Type& owner, const Field& field) {
  if (owner.proto3) {
    switch (field.type) {
      case FieldType::kString:
      case FieldType::kBytes: lua_pushliteral(L, ""); return true;
      case FieldType::kBool: lua_pushboolean(L, 0); return true;
      case FieldType::kEnum: {
        const EnumValue* zero = options.enum_as_value ? nullptr : ZeroValue(schema, field);
        if (zero != nullptr) {
          lua_pushlstring(L, zero->name.data(), zero->name.size());
        } else {
          lua_pushnumber(L, 0);
        }
        return true;
      }
      default: lua_pushnumber(L, 0); return true;
    }
  }
  const DefaultValue& value = field.default_value;
  switch (value.kind) {
    case DefaultValue::Kind::kNone: return false;
    case DefaultValue::Kind::kInteger: PushIntegerOfType(L, field.type, value.integer, options.int64); return true;
    case DefaultValue::Kind::kReal: lua_pushnumber(L, value.real); return true;
    case DefaultValue::Kind::kBool: lua_pushboolean(L, value.boolean); return true;
    case DefaultValue::Kind::kText: break;
  }
  if (field.type == FieldType::kEnum && options.enum_as_value && field.type_index >= 0) {
    if (const EnumValue* named = schema.at(field.type_index).FindValue(value.text)) {
      lua_pushnumber(L, named->number);
      return true;
    }
  }
  lua_pushlstring(L, value.text.data(), value.text.size());
  return true;
}

// Whether table[field] is still nil, from the seen mask when the position fits in it.
bool IsUnset(Decoder& d, const Type& type, const Field& field, int table, uint64_t seen) {
  size_t position = static_cast<size_t>(&field - type.fields.data());
  if (position < 64) return (seen >> position & 1) == 0;
  PushName(d, field.name_id);
  lua_rawget(d.L, table);
  bool unset = lua_isnil(d.L, -1);
  lua_pop(d.L, 1);
  return unset;
}

// Whether every field of mask has been seen; the masks cover types of up to 64 fields.
bool AllSeen(const Type& type, uint64_t mask, uint64_t seen) { return type.fields.size() <= 64 && (mask & ~seen) == 0; }

void CopyScalarDefaults(Decoder& d, const Type& type, int table, uint64_t seen) {
  if (AllSeen(type, type.default_mask, seen)) return;
  for (const Field& field : type.fields) {
    if (!field.takes_default() || !IsUnset(d, type, field, table, seen)) continue;
    PushName(d, field.name_id);
    if (PushFieldDefault(d.L, d.options, *d.schema, type, field)) {
      lua_rawset(d.L, table);
    } else {
      lua_pop(d.L, 1);
    }
  }
}

bool InChain(const Decoder& d, const Type& type) {
  for (int i = 0; i < d.chain_length; ++i) {
    if (d.chain[i] == &type) return true;
  }
  return false;
}

// Gives unset message fields a default sub-table, skipping types already being built.
void AddDefaultMessages(Decoder& d, const Type& type, int table, uint64_t seen) {
  if (d.chain_length >= kMaxNesting) return;
  d.chain[d.chain_length++] = &type;
  for (const Field& field : type.fields) {
    if (field.repeated || field.oneof_index >= 0 || field.proto3_optional || !field.is_message()) continue;
    const Type* target = TargetType(d, field);
    if (target == nullptr || !target->live() || InChain(d, *target) || !IsUnset(d, type, field, table, seen)) continue;
    PushName(d, field.name_id);
    PushDecoded(d, *target, nullptr, nullptr);
    lua_rawset(d.L, table);
  }
  --d.chain_length;
}

void AddDefaultArrays(Decoder& d, const Type& type, int table, uint64_t seen) {
  if (AllSeen(type, type.repeated_mask, seen)) return;
  for (const Field& field : type.fields) {
    if (!field.repeated || !IsUnset(d, type, field, table, seen)) continue;
    const Type* target = TargetType(d, field);
    if (target != nullptr && target->dead) continue;
    PushName(d, field.name_id);
    NewArray(d, 0, IsMapField(field, target) ? d.map_metatable : d.array_metatable);
    lua_rawset(d.L, table);
  }
}

}  // namespace

DefaultsMode EffectiveDefaults(const Options& options, const Type& type) {
  if (options.defaults != DefaultsMode::kAuto) return options.defaults;
  return type.proto3 ? DefaultsMode::kCopy : DefaultsMode::kNone;
}

void ApplyDefaults(Decoder& d, const Type& type, int table, uint64_t seen) {
  DefaultsMode mode = EffectiveDefaults(d.options, type);
  if (mode == DefaultsMode::kCopy) {
    CopyScalarDefaults(d, type, table, seen);
  } else if (mode == DefaultsMode::kMetatable) {
    PushDefaultsTable(d.L, d.handle, d.options, *d.schema, type);
    lua_setmetatable(d.L, table);
  }
  bool arrays = (mode != DefaultsMode::kNone && type.proto3) || d.options.decode_default_array;
  if (arrays) AddDefaultArrays(d, type, table, seen);
  if (d.options.decode_default_message) AddDefaultMessages(d, type, table, seen);
}

void CallDecodeHook(Decoder& d, const Type& type) {
  if (!d.options.decode_hooks || !type.decode_hook) return;
  PushName(d, type.name_id);
  lua_rawget(d.L, d.hooks);
  if (!lua_isfunction(d.L, -1)) {
    lua_pop(d.L, 1);
    return;
  }
  lua_pushvalue(d.L, -2);
  lua_call(d.L, 1, 1);
  if (lua_isnil(d.L, -1)) {
    lua_pop(d.L, 1);
  } else {
    lua_replace(d.L, -2);
  }
}

uint64_t DecodeMessage(Decoder& d, const Type& type, const char* p, const char* end, int table, bool fresh) {
  if (d.depth >= kMaxNesting) {
    Fail(d.L, "message nesting too deep (more than %d levels) at offset %lld", kMaxNesting, Offset(d, p));
  }
  if (!lua_checkstack(d.L, 8)) Fail(d.L, "stack overflow while decoding '%s'", type.full_name.c_str());
  ++d.depth;
  Sink sink{table, fresh, 0};
  while (p < end) {
    uint64_t tag = 0;
    if (!ReadVarint(p, end, tag)) break;  // a bad tag ends the message quietly
    uint32_t wire = static_cast<uint32_t>(tag & 7);
    uint64_t number = tag >> 3;
    const Field* field = type.FieldByNumber(number);
    const Type* target = field != nullptr && field->type_index >= 0 ? &d.schema->at(field->type_index) : nullptr;
    if (field == nullptr || (target != nullptr && target->dead)) {
      if (!SkipValue(p, end, wire, static_cast<uint32_t>(number))) break;  // so does a bad unknown field
      continue;
    }
    size_t position = static_cast<size_t>(field - type.fields.data());
    bool set = DecodeField(d, type, *field, position, wire, p, end, sink);
    if (set && position < 64) sink.seen |= uint64_t{1} << position;
  }
  --d.depth;
  return sink.seen;
}

void PushDecoded(Decoder& d, const Type& type, const char* p, const char* end) {
  lua_createtable(d.L, 0, static_cast<int>(type.fields.size()));
  int table = lua_gettop(d.L);
  uint64_t seen = type.live() ? DecodeMessage(d, type, p, end, table, true) : 0;
  ApplyDefaults(d, type, table, seen);
  CallDecodeHook(d, type);
}

void PushDefaultsTable(lua_State* L, int handle, const Options& options, const Schema& schema, const Type& type) {
  PushHandleSlot(L, handle, kHandleDefaults);
  lua_pushlightuserdata(L, const_cast<Type*>(&type));
  lua_rawget(L, -2);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    for (const Field& field : type.fields) {
      if (!field.takes_default()) continue;
      lua_pushlstring(L, field.name.data(), field.name.size());
      if (PushFieldDefault(L, options, schema, type, field)) {
        lua_rawset(L, -3);
      } else {
        lua_pop(L, 1);
      }
    }
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    lua_pushlightuserdata(L, const_cast<Type*>(&type));
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
  }
  lua_remove(L, -2);
}

}  // namespace tilehaven::pb
