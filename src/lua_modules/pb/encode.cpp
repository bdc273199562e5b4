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

void PutTag(Encoder& e, int32_t number, uint32_t wire) {
  PutVarint(e, static_cast<uint64_t>(static_cast<uint32_t>(number)) << 3 | wire);
}

inline void PutBytes(Encoder& e, const char* bytes, size_t n) {
  char* out = BufferExtend(e.L, e.out, n);
  for (size_t i = 0; i < n; ++i) out[i] = bytes[i];
}

// Fast path for the usual case, a Lua number for a numeric field; false to take the general path.
inline bool ReadNumber(Encoder& e, const Field& field, int index, Scalar& v) {
  if (lua_type(e.L, index) != LUA_TNUMBER) return false;
  double number = lua_tonumber(e.L, index);
  switch (field.type) {
    case FieldType::kDouble:
    case FieldType::kFloat: v.real = number; return true;
    case FieldType::kBool:
    case FieldType::kEnum:
    case FieldType::kString:
    case FieldType::kBytes:
    case FieldType::kMessage:
    case FieldType::kGroup:
    case FieldType::kUnresolved: return false;
    default: return NumberToInteger(number, v.bits);
  }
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
    default: FieldError(e, "number expected for field '%s', got %s", field.name.c_str(), index);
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
      luaL_argerror(e.L, 2, lua_pushfstring(e.L, "can not encode unknown enum '%s' at field '%s'", name,
                                            field.name.c_str()));
    }
  } else {
    FieldError(e, "number/string expected at field '%s', got %s", field.name.c_str(), index);
  }
  lua_settop(e.L, top);
}

void ReadScalar(Encoder& e, const Field& field, int index, Scalar& v) {
  switch (field.type) {
    case FieldType::kDouble:
    case FieldType::kFloat:
      if (!lua_isnumber(e.L, index)) FieldError(e, "number expected for field '%s', got %s", field.name.c_str(), index);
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
    case FieldType::kFloat:
      WriteFixed32(BufferExtend(e.L, e.out, 4), FloatBits(static_cast<float>(ToFloatRange(v.real))));
      return;
    case FieldType::kInt32:
      PutVarint(e, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v.bits))));
      return;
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

const Type* TargetType(Encoder& e, const Field& field) {
  return field.type_index >= 0 ? &e.schema->at(field.type_index) : nullptr;
}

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

bool IsMessage(const Field& field) {
  return field.type == FieldType::kMessage || field.type == FieldType::kGroup;
}

// A tagged scalar or message; zero scalars are left out when omit_zero holds.
void EncodeOne(Encoder& e, const Field& field, int index, bool omit_zero) {
  if (IsMessage(field)) {
    EncodeMessageValue(e, field, index);
    return;
  }
  Scalar v;
  if (!ReadNumber(e, field, index, v)) ReadScalar(e, field, index, v);
  if (omit_zero && field.type != FieldType::kEnum && IsZero(field.type, v)) return;
  PutBytes(e, field.tag, field.tag_size);
  WriteScalar(e, field.type, v);
}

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

void EncodePacked(Encoder& e, const Field& field, int index) {
  size_t start = e.out->size;
  PutBytes(e, field.packed_tag, field.packed_tag_size);
  size_t mark = ReserveLength(e);
  int count = 0;
  int top = lua_gettop(e.L);
  bool integers = FieldWireType(field.type) == kWireVarint && field.type != FieldType::kBool &&
                  field.type != FieldType::kEnum;
  for (;; ++count) {
    lua_rawgeti(e.L, index, count + 1);
    // Hot loop for arrays of integers: lua_tonumber gives 0 for anything but a number, so only a
    // zero needs its type checked.
    double number = integers ? lua_tonumber(e.L, -1) : 0;
    Scalar v;
    if (number != 0 && NumberToInteger(number, v.bits)) {
      WriteScalar(e, field.type, v);
      lua_settop(e.L, top);
      continue;
    }
    if (lua_isnil(e.L, -1)) break;
    if (!ReadNumber(e, field, top + 1, v)) ReadScalar(e, field, top + 1, v);
    WriteScalar(e, field.type, v);
    lua_settop(e.L, top);
  }
  lua_settop(e.L, top);
  if (count == 0 && !e.options.encode_default_values && start <= e.out->size) {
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

void EncodeField(Encoder& e, const Type& owner, const Field& field, int value) {
  const Type* target = TargetType(e, field);
  if (target != nullptr && target->dead) return;
  if (field.repeated) {
    if (target != nullptr && target->kind == TypeKind::kMap && field.type == FieldType::kMessage) {
      EncodeMap(e, field, *target, value);
    } else {
      EncodeRepeated(e, field, value);
    }
    return;
  }
  bool omit_zero = owner.proto3 && field.oneof_index < 0 && !field.proto3_optional &&
                   !e.options.encode_default_values;
  EncodeOne(e, field, value, omit_zero);
}

constexpr size_t kReadByNameLimit = 16;

void EncodeMessage(Encoder& e, const Type& type, int table) {
  if (e.depth >= kMaxNesting) {
    luaL_error(e.L, "message nesting too deep (more than %d levels) in type '%s'", kMaxNesting,
               type.full_name.c_str());
  }
  if (!lua_checkstack(e.L, 8)) luaL_error(e.L, "stack overflow while encoding '%s'", type.full_name.c_str());
  ++e.depth;
  // Small types are read field by field with the interned names, which costs less than walking
  // the table and hashing each key; the raw reads still ignore metatables, and field-number
  // order makes the bytes canonical. encode_order reads through __index.
  if (e.options.encode_order || type.fields.size() <= kReadByNameLimit) {
    int top = lua_gettop(e.L);
    for (int32_t position : type.number_order) {
      const Field& field = type.fields[position];
      lua_rawgeti(e.L, e.names, field.name_id);
      if (e.options.encode_order) {
        lua_gettable(e.L, table);
      } else {
        lua_rawget(e.L, table);
      }
      if (!lua_isnil(e.L, -1)) EncodeField(e, type, field, top + 1);
      lua_settop(e.L, top);
    }
  } else {
    lua_pushnil(e.L);
    while (lua_next(e.L, table)) {
      if (lua_type(e.L, -2) == LUA_TSTRING) {
        size_t length = 0;
        const char* key = lua_tolstring(e.L, -2, &length);
        if (const Field* field = type.FindField(std::string_view(key, length))) {
          EncodeField(e, type, *field, lua_gettop(e.L));
        }
      }
      lua_pop(e.L, 1);
    }
  }
  --e.depth;
}

}  // namespace tilehaven::pb
