// Lua table -> protobuf wire bytes.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "lua_modules/pb/codec.h"
#include "lua_modules/pb/integer_text.h"
#include "lua_modules/pb/wire.h"

namespace tilehaven::pb {

namespace {

// One scalar read from Lua, ready to be written.
struct Scalar {
  uint64_t bits = 0;
  double real = 0;
  const char* bytes = nullptr;
  size_t size = 0;
};

// Numeric fields take numbers and integer texts ("#..."), which the message names.
constexpr char kNumberExpected[] = "number/'#number' expected for field '%s', got %s";

[[noreturn]] void FieldError(Encoder& e, const char* format, const char* field, int index) {
  luaL_argerror(e.L, 2, lua_pushfstring(e.L, format, field, luaL_typename(e.L, index)));
  __builtin_unreachable();
}

inline void PutVarint(Encoder& e, uint64_t value) {
  if (value < 0x80) {
    *BufferExtend(e.L, e.out, 1) = static_cast<char>(value);
    return;
  }
  char* out = BufferExtend(e.L, e.out, kMaxVarintSize);
  e.out->size -= kMaxVarintSize - WriteVarint(out, value);
}

void PutTag(Encoder& e, int32_t number, uint32_t wire) { PutVarint(e, static_cast<uint64_t>(static_cast<uint32_t>(number)) << 3 | wire); }

inline void PutBytes(Encoder& e, const char* bytes, size_t n) {
  char* out = BufferExtend(e.L, e.out, n);
  for (size_t i = 0; i < n; ++i) out[i] = bytes[i];
}

// Room for n more bytes at the end of the output, without counting them yet; Commit counts what
// was written. Nothing may call into Lua in between, as a hook could change the buffer.
inline char* Room(Encoder& e, size_t n) {
  if (n > e.out->capacity - e.out->size) {
    BufferGrow(e.L, e.out, n);
    e.out->size -= n;
  }
  return e.out->data + e.out->size;
}

inline void Commit(Encoder& e, const char* end) { e.out->size = static_cast<size_t>(end - e.out->data); }

// Writes the field's tag; a tag has at most 5 bytes, copied whole into room of at least 5.
inline char* PutTagAt(const Field& field, char* out) {
  std::memcpy(out, field.tag, sizeof field.tag);
  return out + field.tag_size;
}

// Reserves one byte for a length prefix; FinishLength writes it once the content is known.
size_t ReserveLength(Encoder& e) {
  BufferExtend(e.L, e.out, 1);
  return e.out->size - 1;
}

void FinishLength(Encoder& e, size_t mark) {
  if (mark >= e.out->size) return;  // a hook emptied the caller's buffer meanwhile
  size_t length = e.out->size - mark - 1;
  int n = VarintSize(length);
  if (n > 1) {
    BufferExtend(e.L, e.out, static_cast<size_t>(n - 1));
    std::memmove(e.out->data + mark + n, e.out->data + mark + 1, length);
  }
  WriteVarint(e.out->data + mark, length);
}

double ToFloatRange(double value) {
  if (value > FLT_MAX) return HUGE_VAL;
  if (value < -FLT_MAX) return -HUGE_VAL;
  return value;
}

void ReadInteger(Encoder& e, const Field& field, int index, Scalar& v) {
  if (lua_type(e.L, index) == LUA_TNUMBER && NumberToInteger(lua_tonumber(e.L, index), v.bits)) return;
  switch (ToInteger(e.L, index, v.bits)) {
    case IntegerStatus::kOk: return;
    case IntegerStatus::kNoInteger: luaL_argerror(e.L, 2, "number has no integer representation"); break;
    default: FieldError(e, kNumberExpected, field.name.c_str(), index);
  }
}

void ReadEnum(Encoder& e, const Field& field, int index, Scalar& v) {
  const Type* type = field.type_index >= 0 ? &e.schema->at(field.type_index) : nullptr;
  int top = lua_gettop(e.L);
  if (type != nullptr) index = ApplyEncodeHook(e, *type, index);
  int lua_type_id = lua_type(e.L, index);
  if (lua_type_id == LUA_TNUMBER) {
    if (!NumberToInteger(lua_tonumber(e.L, index), v.bits)) {
      luaL_argerror(e.L, 2, "number has no integer representation");
    }
  } else if (lua_type_id == LUA_TSTRING) {
    size_t length = 0;
    const char* name = lua_tolstring(e.L, index, &length);
    const EnumValue* value = type != nullptr ? type->FindValue(std::string_view(name, length)) : nullptr;
    if (value != nullptr) {
      v.bits = static_cast<uint64_t>(static_cast<int64_t>(value->number));
    } else if (ToInteger(e.L, index, v.bits) != IntegerStatus::kOk) {
      luaL_argerror(e.L, 2, lua_pushfstring(e.L, "can not encode unknown enum '%s' at field '%s'", name, field.name.c_str()));
    }
  } else {
    FieldError(e, "number/string expected at enum field '%s', got %s", field.name.c_str(), index);
  }
  lua_settop(e.L, top);
}

void ReadScalar(Encoder& e, const Field& field, int index, Scalar& v) {
  switch (field.type) {
    case FieldType::kDouble:
    case FieldType::kFloat:
      if (!lua_isnumber(e.L, index)) FieldError(e, kNumberExpected, field.name.c_str(), index);
      v.real = lua_tonumber(e.L, index);
      return;
    case FieldType::kBool: v.bits = lua_toboolean(e.L, index) ? 1 : 0; return;
    case FieldType::kString:
    case FieldType::kBytes: {
      DataView data{nullptr, 0};
      if (!ToData(e.L, index, data)) FieldError(e, "string expected for field '%s', got %s", field.name.c_str(), index);
      v.bytes = data.data;
      v.size = data.size;
      return;
    }
    case FieldType::kEnum: ReadEnum(e, field, index, v); return;
    default: ReadInteger(e, field, index, v); return;
  }
}

bool IsZero(FieldType type, const Scalar& v) {
  switch (type) {
    case FieldType::kDouble: return DoubleBits(v.real) == 0;
    case FieldType::kFloat: return FloatBits(static_cast<float>(ToFloatRange(v.real))) == 0;
    case FieldType::kString:
    case FieldType::kBytes: return v.size == 0;
    case FieldType::kInt32:
    case FieldType::kUint32:
    case FieldType::kSint32:
    case FieldType::kFixed32:
    case FieldType::kSfixed32: return static_cast<uint32_t>(v.bits) == 0;
    default: return v.bits == 0;
  }
}

void WriteScalar(Encoder& e, FieldType type, const Scalar& v) {
  switch (type) {
    case FieldType::kDouble: WriteFixed64(BufferExtend(e.L, e.out, 8), DoubleBits(v.real)); return;
    case FieldType::kFloat: WriteFixed32(BufferExtend(e.L, e.out, 4), FloatBits(static_cast<float>(ToFloatRange(v.real)))); return;
    case FieldType::kInt32: PutVarint(e, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v.bits)))); return;
    case FieldType::kUint32: PutVarint(e, static_cast<uint32_t>(v.bits)); return;
    case FieldType::kSint32: PutVarint(e, ZigZagEncode32(static_cast<uint32_t>(v.bits))); return;
    case FieldType::kSint64: PutVarint(e, ZigZagEncode64(v.bits)); return;
    case FieldType::kFixed32:
    case FieldType::kSfixed32: WriteFixed32(BufferExtend(e.L, e.out, 4), static_cast<uint32_t>(v.bits)); return;
    case FieldType::kFixed64:
    case FieldType::kSfixed64: WriteFixed64(BufferExtend(e.L, e.out, 8), v.bits); return;
    case FieldType::kString:
    case FieldType::kBytes:
      PutVarint(e, v.size);
      BufferAppend(e.L, e.out, v.bytes, v.size);
      return;
    default: PutVarint(e, v.bits); return;  // int64, uint64, bool, enum
  }
}

const Type* TargetType(Encoder& e, const Field& field) { return field.type_index >= 0 ? &e.schema->at(field.type_index) : nullptr; }

void EncodeMessageValue(Encoder& e, const Field& field, int index) {
  const Type* type = TargetType(e, field);
  int top = lua_gettop(e.L);
  if (type != nullptr) index = ApplyEncodeHook(e, *type, index);
  if (!lua_istable(e.L, index)) FieldError(e, "table expected at field '%s', got %s", field.name.c_str(), index);
  bool group = field.type == FieldType::kGroup;
  PutBytes(e, field.tag, field.tag_size);
  size_t mark = group ? 0 : ReserveLength(e);
  if (type != nullptr && type->defined) EncodeMessage(e, *type, index);
  if (group) {
    PutTag(e, field.number, kWireGroupEnd);
  } else {
    FinishLength(e, mark);
  }
  lua_settop(e.L, top);
}

inline uint64_t SignExtend32(uint64_t bits) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(bits))); }

// Tagged values written in one reservation of the output; a zero is left out when omit_zero
// holds (for varints the written value is zero exactly when the field value is).
void PutVarintField(Encoder& e, const Field& field, uint64_t varint, bool omit_zero) {
  if (omit_zero && varint == 0) return;
  char* out = PutTagAt(field, Room(e, sizeof field.tag + kMaxVarintSize));
  Commit(e, out + WriteVarint(out, varint));
}

void PutFixed32Field(Encoder& e, const Field& field, uint32_t bits, bool omit_zero) {
  if (omit_zero && bits == 0) return;
  char* out = PutTagAt(field, Room(e, sizeof field.tag + 4));
  WriteFixed32(out, bits);
  Commit(e, out + 4);
}

void PutFixed64Field(Encoder& e, const Field& field, uint64_t bits, bool omit_zero) {
  if (omit_zero && bits == 0) return;
  char* out = PutTagAt(field, Room(e, sizeof field.tag + 8));
  WriteFixed64(out, bits);
  Commit(e, out + 8);
}

// The bytes of a Lua string, which cannot lie inside the output buffer.
void PutStringField(Encoder& e, const Field& field, const char* bytes, size_t size, bool omit_zero) {
  if (omit_zero && size == 0) return;
  if (size > SIZE_MAX / 2) luaL_error(e.L, "not enough memory");
  char* out = PutTagAt(field, Room(e, sizeof field.tag + kMaxVarintSize + size));
  out += WriteVarint(out, size);
  std::memcpy(out, bytes, size);
  Commit(e, out + size);
}

// A tagged scalar or message; zero scalars are left out when omit_zero holds. The usual pairings
// of field type and Lua type are written directly; every other case (enums, numeric text,
// buffers, errors) goes through ReadScalar.
void EncodeOne(Encoder& e, const Field& field, int index, int lua_type_id, bool omit_zero) {
  lua_State* L = e.L;
  uint64_t bits = 0;
  bool number = lua_type_id == LUA_TNUMBER;
  switch (field.type) {
    case FieldType::kMessage:
    case FieldType::kGroup: EncodeMessageValue(e, field, index); return;
    case FieldType::kUnresolved: luaL_error(L, "unknown type %s", FieldTypeName(field.type)); return;
    case FieldType::kInt32:
      if (!number || !NumberToInteger(lua_tonumber(L, index), bits)) break;
      PutVarintField(e, field, SignExtend32(bits), omit_zero);
      return;
    case FieldType::kUint32:
      if (!number || !NumberToInteger(lua_tonumber(L, index), bits)) break;
      PutVarintField(e, field, static_cast<uint32_t>(bits), omit_zero);
      return;
    case FieldType::kInt64:
    case FieldType::kUint64:
      if (!number || !NumberToInteger(lua_tonumber(L, index), bits)) break;
      PutVarintField(e, field, bits, omit_zero);
      return;
    case FieldType::kSint32:
      if (!number || !NumberToInteger(lua_tonumber(L, index), bits)) break;
      PutVarintField(e, field, ZigZagEncode32(static_cast<uint32_t>(bits)), omit_zero);
      return;
    case FieldType::kSint64:
      if (!number || !NumberToInteger(lua_tonumber(L, index), bits)) break;
      PutVarintField(e, field, ZigZagEncode64(bits), omit_zero);
      return;
    case FieldType::kFixed32:
    case FieldType::kSfixed32:
      if (!number || !NumberToInteger(lua_tonumber(L, index), bits)) break;
      PutFixed32Field(e, field, static_cast<uint32_t>(bits), omit_zero);
      return;
    case FieldType::kFixed64:
    case FieldType::kSfixed64:
      if (!number || !NumberToInteger(lua_tonumber(L, index), bits)) break;
      PutFixed64Field(e, field, bits, omit_zero);
      return;
    case FieldType::kDouble:
      if (!number) break;
      PutFixed64Field(e, field, DoubleBits(lua_tonumber(L, index)), omit_zero);
      return;
    case FieldType::kFloat:
      if (!number) break;
      PutFixed32Field(e, field, FloatBits(static_cast<float>(ToFloatRange(lua_tonumber(L, index)))), omit_zero);
      return;
    case FieldType::kBool:
      if (lua_type_id != LUA_TBOOLEAN) break;
      PutVarintField(e, field, lua_toboolean(L, index) ? 1 : 0, omit_zero);
      return;
    case FieldType::kString:
    case FieldType::kBytes: {
      if (lua_type_id != LUA_TSTRING) break;
      size_t size = 0;
      const char* bytes = lua_tolstring(L, index, &size);
      PutStringField(e, field, bytes, size, omit_zero);
      return;
    }
    default: break;
  }
  Scalar v;
  ReadScalar(e, field, index, v);
  if (omit_zero && field.type != FieldType::kEnum && IsZero(field.type, v)) return;
  PutBytes(e, field.tag, field.tag_size);
  WriteScalar(e, field.type, v);
}

void EncodeOne(Encoder& e, const Field& field, int index, bool omit_zero) { EncodeOne(e, field, index, lua_type(e.L, index), omit_zero); }

void CheckTable(Encoder& e, const Field& field, int index) {
  if (!lua_istable(e.L, index)) FieldError(e, "table expected at field '%s', got %s", field.name.c_str(), index);
}

void EncodeMap(Encoder& e, const Field& field, const Type& entry, int index) {
  CheckTable(e, field, index);
  const Field* key = entry.FindField(int64_t{1});
  const Field* value = entry.FindField(int64_t{2});
  bool omit_zero = !e.options.encode_default_values;
  lua_pushnil(e.L);
  while (lua_next(e.L, index)) {
    int top = lua_gettop(e.L);
    PutBytes(e, field.tag, field.tag_size);
    size_t mark = ReserveLength(e);
    if (key != nullptr) EncodeOne(e, *key, top - 1, omit_zero);
    if (value != nullptr) EncodeOne(e, *value, top, omit_zero);
    FinishLength(e, mark);
    lua_settop(e.L, top - 1);
  }
}

// Converts an integral-range number below 2^53. lua_tonumber also converts numeric text, which
// is exact only below 2^53; larger text is parsed exactly by the general path.
inline bool ExactInteger(double number, uint64_t& bits) {
  constexpr double kExact = 9007199254740992.0;
  if (!(number > -kExact && number < kExact)) return false;
  bits = static_cast<uint64_t>(static_cast<int64_t>(number));
  return true;
}

constexpr int kPackedBatch = 16;

// The values of a packed array, fetched kPackedBatch at a time; put(number, out) writes a number
// or returns false to leave it to the general path, which also meets the nil at the end. For
// element types without hooks only, so the table cannot change while a batch is read. Returns
// the number of values.
template <typename Put>
int EncodePackedBatches(Encoder& e, const Field& field, int index, Put put) {
  if (!lua_checkstack(e.L, kPackedBatch)) luaL_error(e.L, "stack overflow while encoding '%s'", field.name.c_str());
  int top = lua_gettop(e.L);
  // The raw length is a border, so the first nil is usually right after it.
  auto length = static_cast<int64_t>(lua_objlen(e.L, index));
  for (int64_t next = 1;;) {
    int64_t left = length - next + 1;
    int batch = left < 1 ? 1 : left > kPackedBatch ? kPackedBatch : static_cast<int>(left);
    for (int k = 0; k < batch; ++k) lua_rawgeti(e.L, index, static_cast<int>(next + k));
    char* out = Room(e, size_t{kMaxVarintSize} * batch);
    for (int k = 0; k < batch; ++k) {
      int value = top + 1 + k;
      // lua_tonumber gives 0 for anything but a number, so only a zero needs its type checked.
      double number = lua_tonumber(e.L, value);
      if (number != 0 && put(number, out)) continue;
      Commit(e, out);
      int lua_type_id = lua_type(e.L, value);
      if (lua_type_id == LUA_TNIL) {
        lua_settop(e.L, top);
        return static_cast<int>(next + k - 1);
      }
      Scalar v;
      ReadScalar(e, field, value, v);
      WriteScalar(e, field.type, v);
      out = Room(e, size_t{kMaxVarintSize} * (batch - k - 1));
    }
    Commit(e, out);
    lua_settop(e.L, top);
    next += batch;
  }
}

template <uint64_t (*Encode)(uint64_t)>
bool PutVarintNumber(double number, char*& out) {
  uint64_t bits = 0;
  if (!ExactInteger(number, bits)) return false;
  out += WriteVarint(out, Encode(bits));
  return true;
}

uint64_t AsUint32(uint64_t bits) { return static_cast<uint32_t>(bits); }
uint64_t AsIs(uint64_t bits) { return bits; }
uint64_t ZigZag32(uint64_t bits) { return ZigZagEncode32(static_cast<uint32_t>(bits)); }

bool PutFixed32Number(double number, char*& out) {
  uint64_t bits = 0;
  if (!ExactInteger(number, bits)) return false;
  WriteFixed32(out, static_cast<uint32_t>(bits));
  out += 4;
  return true;
}

bool PutFixed64Number(double number, char*& out) {
  uint64_t bits = 0;
  if (!ExactInteger(number, bits)) return false;
  WriteFixed64(out, bits);
  out += 8;
  return true;
}

bool PutDoubleNumber(double number, char*& out) {
  WriteFixed64(out, DoubleBits(number));
  out += 8;
  return true;
}

bool PutFloatNumber(double number, char*& out) {
  WriteFixed32(out, FloatBits(static_cast<float>(ToFloatRange(number))));
  out += 4;
  return true;
}

bool PutNoNumber(double, char*&) { return false; }

int EncodePackedNumbers(Encoder& e, const Field& field, int index) {
  switch (field.type) {
    case FieldType::kInt32: return EncodePackedBatches(e, field, index, PutVarintNumber<SignExtend32>);
    case FieldType::kUint32: return EncodePackedBatches(e, field, index, PutVarintNumber<AsUint32>);
    case FieldType::kInt64:
    case FieldType::kUint64: return EncodePackedBatches(e, field, index, PutVarintNumber<AsIs>);
    case FieldType::kSint32: return EncodePackedBatches(e, field, index, PutVarintNumber<ZigZag32>);
    case FieldType::kSint64: return EncodePackedBatches(e, field, index, PutVarintNumber<ZigZagEncode64>);
    case FieldType::kFixed32:
    case FieldType::kSfixed32: return EncodePackedBatches(e, field, index, PutFixed32Number);
    case FieldType::kFixed64:
    case FieldType::kSfixed64: return EncodePackedBatches(e, field, index, PutFixed64Number);
    case FieldType::kDouble: return EncodePackedBatches(e, field, index, PutDoubleNumber);
    case FieldType::kFloat: return EncodePackedBatches(e, field, index, PutFloatNumber);
    default: return EncodePackedBatches(e, field, index, PutNoNumber);  // bool
  }
}

// Enum values may run hooks, so they are read one at a time.
int EncodePackedOneByOne(Encoder& e, const Field& field, int index) {
  int top = lua_gettop(e.L);
  int count = 0;
  for (;; ++count) {
    lua_rawgeti(e.L, index, count + 1);
    int lua_type_id = lua_type(e.L, top + 1);
    if (lua_type_id == LUA_TNIL) break;
    Scalar v;
    ReadScalar(e, field, top + 1, v);
    WriteScalar(e, field.type, v);
    lua_settop(e.L, top);
  }
  lua_settop(e.L, top);
  return count;
}

// An empty array is written as an empty run in proto2 and left out in proto3.
void EncodePacked(Encoder& e, const Field& field, int index) {
  size_t start = e.out->size;
  PutBytes(e, field.packed_tag, field.packed_tag_size);
  size_t mark = ReserveLength(e);
  int count = field.type == FieldType::kEnum ? EncodePackedOneByOne(e, field, index) : EncodePackedNumbers(e, field, index);
  if (count == 0 && field.no_presence && !e.options.encode_default_values && start <= e.out->size) {
    e.out->size = start;
  } else {
    FinishLength(e, mark);
  }
}

void EncodeRepeated(Encoder& e, const Field& field, int index) {
  CheckTable(e, field, index);
  if (field.packed) {
    EncodePacked(e, field, index);
    return;
  }
  for (int i = 1;; ++i) {
    lua_rawgeti(e.L, index, i);
    if (lua_isnil(e.L, -1)) break;
    EncodeOne(e, field, lua_gettop(e.L), false);
    lua_pop(e.L, 1);
  }
  lua_pop(e.L, 1);
}

}  // namespace

int ApplyEncodeHook(Encoder& e, const Type& type, int index) {
  if (!e.options.encode_hooks || !type.encode_hook) return index;
  lua_pushlstring(e.L, type.full_name.data(), type.full_name.size());
  lua_rawget(e.L, e.hooks);
  if (!lua_isfunction(e.L, -1)) {
    lua_pop(e.L, 1);
    return index;
  }
  lua_pushvalue(e.L, index);
  lua_call(e.L, 1, 1);
  if (lua_isnil(e.L, -1)) {
    lua_pop(e.L, 1);
    return index;
  }
  return lua_gettop(e.L);
}

namespace {

void EncodeFieldOf(Encoder& e, const Field& field, int value, int lua_type_id) {
  const Type* target = TargetType(e, field);
  if (target != nullptr && target->dead) return;
  if (field.repeated) {
    if (IsMapField(field, target)) {
      EncodeMap(e, field, *target, value);
    } else {
      EncodeRepeated(e, field, value);
    }
    return;
  }
  EncodeOne(e, field, value, lua_type_id, field.no_presence && !e.options.encode_default_values);
}

constexpr size_t kReadByNameLimit = 16;

// Reads the fields with the interned names in number order. In small types each value stays on
// the stack until the end, so there is one stack reset per message; every field's encoding is
// stack-neutral.
void EncodeByName(Encoder& e, const Type& type, int table) {
  int top = lua_gettop(e.L);
  bool keep = type.fields.size() <= kReadByNameLimit;
  int value = top;
  for (int32_t position : type.number_order) {
    const Field& field = type.fields[position];
    lua_rawgeti(e.L, e.names, field.name_id);
    if (e.options.encode_order) {
      lua_gettable(e.L, table);
    } else {
      lua_rawget(e.L, table);
    }
    ++value;
    int lua_type_id = lua_type(e.L, value);
    if (lua_type_id != LUA_TNIL) EncodeFieldOf(e, field, value, lua_type_id);
    if (!keep) {
      lua_settop(e.L, top);
      value = top;
    }
  }
  lua_settop(e.L, top);
}

}  // namespace

void EncodeField(Encoder& e, const Field& field, int value) { EncodeFieldOf(e, field, value, lua_type(e.L, value)); }

void EncodeMessage(Encoder& e, const Type& type, int table) {
  if (e.depth >= kMaxNesting) {
    luaL_error(e.L, "message nesting too deep (more than %d levels) in type '%s'", kMaxNesting, type.full_name.c_str());
  }
  // Room for the values EncodeByName keeps, and a few more.
  int room = type.fields.size() <= kReadByNameLimit ? static_cast<int>(type.fields.size()) + 8 : 8;
  if (!lua_checkstack(e.L, room)) luaL_error(e.L, "stack overflow while encoding '%s'", type.full_name.c_str());
  ++e.depth;
  // Small types are read field by field with the interned names, which costs less than walking
  // the table and hashing each key; the raw reads still ignore metatables, and field-number
  // order makes the bytes canonical. encode_order reads through __index.
  if (e.options.encode_order || type.fields.size() <= kReadByNameLimit) {
    EncodeByName(e, type, table);
  } else {
    lua_pushnil(e.L);
    while (lua_next(e.L, table)) {
      if (lua_type(e.L, -2) == LUA_TSTRING) {
        size_t length = 0;
        const char* key = lua_tolstring(e.L, -2, &length);
        if (const Field* field = type.FindField(std::string_view(key, length))) {
          EncodeField(e, *field, lua_gettop(e.L));
        }
      }
      lua_pop(e.L, 1);
    }
  }
  --e.depth;
}

}  // namespace tilehaven::pb
