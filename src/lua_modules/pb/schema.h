// The schema database: message, map-entry and enum types with their fields, as loaded from
// FileDescriptorSets.
//
// A Schema is one immutable generation once it is installed in a pb state: loading or removing
// definitions builds a modified copy and installs that instead, so an encode or decode that is
// running (and may call back into Lua, which may load or clear) keeps a consistent view. Types
// refer to each other by position in the schema, never by pointer, so a copy needs no fixing.
// The only fields changed in place are the dead mark and the hook flags, which are plain bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lua_modules/pb/name_index.h"

namespace tilehaven::pb {

// Descriptor type ids. kUnresolved marks a field whose type name still has to be looked up; once
// the schema is rebuilt it is left only on a field declared with neither type nor type name,
// which has no wire form: encoding or decoding a value of it is an error.
enum class FieldType : uint8_t {
  kUnresolved = 0,
  kDouble = 1,
  kFloat = 2,
  kInt64 = 3,
  kUint64 = 4,
  kInt32 = 5,
  kFixed64 = 6,
  kFixed32 = 7,
  kBool = 8,
  kString = 9,
  kGroup = 10,
  kMessage = 11,
  kBytes = 12,
  kUint32 = 13,
  kEnum = 14,
  kSfixed32 = 15,
  kSfixed64 = 16,
  kSint32 = 17,
  kSint64 = 18,
};

const char* FieldTypeName(FieldType type);
// kNoWire for a field without a type: no wire type read from data matches it.
inline constexpr uint32_t kNoWire = 8;
uint32_t FieldWireType(FieldType type);
// Numeric types, which may use the packed encoding.
bool IsPackable(FieldType type);

enum class TypeKind : uint8_t { kMessage, kEnum, kMap };

const char* TypeKindName(TypeKind kind);

// A proto2 [default = ...] parsed for the field's type.
struct DefaultValue {
  enum class Kind : uint8_t { kNone, kInteger, kReal, kBool, kText };
  Kind kind = Kind::kNone;
  uint64_t integer = 0;
  double real = 0;
  bool boolean = false;
  std::string text;  // string value, unescaped bytes value, or enum value name
};

struct Field {
  std::string name;
  std::string type_name;  // full name (".pkg.T") for message, group and enum fields
  std::string default_text;
  bool has_default_text = false;
  DefaultValue default_value;
  int32_t number = 0;
  FieldType type = FieldType::kUnresolved;
  bool repeated = false;
  bool packed = false;
  bool extension = false;
  bool proto3_optional = false;
  int32_t oneof_index = -1;  // -1 when not in a (real) oneof
  int32_t type_index = -1;   // position of the message or enum type, set by Schema::Rebuild
  int32_t name_id = 0;       // slot of the name in the generation's Lua name table (Rebuild)
  // The field's tag as varint bytes, for its own wire type and as a packed run (Rebuild).
  uint8_t tag_size = 0;
  uint8_t packed_tag_size = 0;
  uint8_t wire = 0;  // FieldWireType(type), set by Schema::Rebuild
  // A proto3 field outside any oneof: zero is not written (Rebuild). For a repeated field this
  // just says the type is proto3, where an empty packed array is neither written nor read.
  bool no_presence = false;
  char tag[5] = {};
  char packed_tag[5] = {};

  bool is_message() const { return type == FieldType::kMessage || type == FieldType::kGroup; }
  // Whether a decoded message gets a scalar default for this field when it is missing.
  bool takes_default() const { return !repeated && oneof_index < 0 && !proto3_optional && !is_message() && type != FieldType::kUnresolved; }
};

struct EnumValue {
  std::string name;
  int32_t number = 0;
  int32_t name_id = 0;  // slot of the name in the generation's Lua name table (Rebuild)
};

struct Type {
  std::string full_name;  // with the leading '.'
  TypeKind kind = TypeKind::kMessage;
  bool proto3 = false;
  bool defined = false;  // false for a name that was only referenced
  bool dead = false;     // cleared by pb.clear(type)
  bool decode_hook = false;
  bool encode_hook = false;
  std::vector<Field> fields;
  std::vector<std::string> oneofs;
  std::vector<EnumValue> values;

  // Lookup tables, rebuilt by Schema::Rebuild.
  int32_t name_id = 0;                  // slot of full_name in the Lua name table
  std::vector<int32_t> oneof_name_ids;  // slots of the oneof names
  std::vector<int32_t> number_order;    // field positions by ascending number
  std::vector<int32_t> dense_numbers;   // number -> position + 1, 0 when absent
  NameIndex field_names;
  NameIndex value_names;
  std::vector<int32_t> value_order;  // value positions by ascending number, first declared first
  // Bits of the field positions below 64 that take a scalar default, and of the repeated ones
  // (Rebuild); complete only when fields.size() <= 64.
  uint64_t default_mask = 0;
  uint64_t repeated_mask = 0;

  bool live() const { return defined && !dead; }
  std::string_view base_name() const;
  const Field* FindField(std::string_view name) const;
  const Field* FindField(int64_t number) const;
  // FindField by number with the dense table inline, for the decoder's loop.
  const Field* FieldByNumber(uint64_t number) const {
    if (number < dense_numbers.size()) {
      int32_t slot = dense_numbers[number];
      return slot == 0 ? nullptr : &fields[slot - 1];
    }
    return number <= INT32_MAX ? FindField(static_cast<int64_t>(number)) : nullptr;
  }
  const EnumValue* FindValue(std::string_view name) const;
  // The value declared last with this number, as the reference module answers for aliases.
  const EnumValue* FindValue(int64_t number) const;
  int32_t FieldPosition(std::string_view name) const;
  int32_t ValuePosition(std::string_view name) const;

  void RebuildLookups();
};

class Schema {
 public:
  size_t size() const { return types_.size(); }
  Type& at(int32_t index) { return types_[index]; }
  const Type& at(int32_t index) const { return types_[index]; }

  // Looks a type up by name; a leading '.' is optional. -1 when unknown.
  int32_t IndexOf(std::string_view name) const;
  const Type* Find(std::string_view name) const;
  Type* Find(std::string_view name);

  // Returns the position of the type with this full name, adding an undefined one if needed.
  int32_t Intern(std::string_view full_name);

  // Resolves every field's type, adding placeholders for unknown names, and rebuilds all lookups.
  void Rebuild();

  // Number of slots in the Lua name table: every type, field and oneof name has one, so the
  // codecs push names by index instead of hashing them again.
  int32_t name_count() const { return name_count_; }
  template <typename Visit>
  void ForEachName(Visit visit) const {
    for (const Type& type : types_) {
      visit(type.name_id, type.full_name);
      for (const Field& field : type.fields) visit(field.name_id, field.name);
      for (size_t i = 0; i < type.oneofs.size(); ++i) visit(type.oneof_name_ids[i], type.oneofs[i]);
      for (const EnumValue& value : type.values) visit(value.name_id, value.name);
    }
  }

 private:
  int32_t name_count_ = 0;
  std::vector<Type> types_;
  NameIndex names_;  // keyed by full name without the leading '.'
};

}  // namespace tilehaven::pb
