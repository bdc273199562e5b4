// Type lookups and the rebuilding of a schema's lookup tables.
#include "lua_modules/pb/schema.h"

#include <algorithm>

#include "lua_modules/pb/wire.h"

namespace tilehaven::pb {

// Looks up types, fields and enum values by name or number, and derives the tables these lookups
// read. Types refer to each other by index in the schema, and the sorted orders, the dense number
// table and the name indexes all lead to positions in the underlying vectors. Schema::Rebuild
// resolves field type names through Intern, which adds undefined placeholders, and then fills the
// lookup tables, tags, masks and name ids. After fields or values change, Rebuild has to run
// before these lookups are used again.
const char* FieldTypeName(FieldType type) {
  static const char* const names[] = {"<unknown>", "double",   "float",    "int64",  "uint64",  "int32", "fixed64",
                                      "fixed32",   "bool",     "string",   "group",  "message", "bytes", "uint32",
                                      "enum",      "sfixed32", "sfixed64", "sint32", "sint64"};
  auto index = static_cast<size_t>(type);
  return index < sizeof names / sizeof names[0] ? names[index] : "<unknown>";
}

uint32_t FieldWireType(FieldType type) {
  switch (type) {
    case FieldType::kDouble:
    case FieldType::kFixed64:
    case FieldType::kSfixed64: return kWire64Bit;
    case FieldType::kFloat:
    case FieldType::kFixed32:
    case FieldType::kSfixed32: return kWire32Bit;
    case FieldType::kString:
    case FieldType::kBytes:
    case FieldType::kMessage: return kWireBytes;
    case FieldType::kGroup: return kWireGroupStart;
    case FieldType::kUnresolved: return kNoWire;
    // The remaining types are the plain and zigzag integers, bool and enum, all of them varints.
    default: return kWireVarint;
  }
}

// Strings, bytes, messages and groups fall out by wire type, and so does an unresolved field,
// whose kNoWire equals none of the three.
bool IsPackable(FieldType type) {
  uint32_t wire = FieldWireType(type);
  return wire == kWireVarint || wire == kWire64Bit || wire == kWire32Bit;
}

const char* TypeKindName(TypeKind kind) {
  switch (kind) {
    case TypeKind::kEnum: return "enum";
    case TypeKind::kMap: return "map";
    default: return "message";
  }
}

// ---- Type lookups ----

std::string_view Type::base_name() const {
  std::string_view name = full_name;
  size_t dot = name.rfind('.');
  // For ".pkg.Outer.T" this gives "T". The view points into full_name, so it lasts only as long as
  // that string is unchanged.
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

int32_t Type::FieldPosition(std::string_view name) const {
  return field_names.Find(name, [this](int32_t i) -> std::string_view { return fields[i].name; });
}

int32_t Type::ValuePosition(std::string_view name) const {
  return value_names.Find(name, [this](int32_t i) -> std::string_view { return values[i].name; });
}

const Field* Type::FindField(std::string_view name) const {
  int32_t position = FieldPosition(name);
  return position < 0 ? nullptr : &fields[position];
}

const Field* Type::FindField(int64_t number) const {
  // The dense table covers every number below its size, so a 0 there means the field is absent and
  // no search is needed. Slots hold position + 1 to keep position 0 distinct from absent.
  if (number >= 0 && number < static_cast<int64_t>(dense_numbers.size())) {
    int32_t slot = dense_numbers[number];
    return slot == 0 ? nullptr : &fields[slot - 1];
  }
  auto it = std::lower_bound(number_order.begin(), number_order.end(), number,
                             [this](int32_t position, int64_t n) { return fields[position].number < n; });
  return it != number_order.end() && fields[*it].number == number ? &fields[*it] : nullptr;
}

const EnumValue* Type::FindValue(std::string_view name) const {
  int32_t position = ValuePosition(name);
  return position < 0 ? nullptr : &values[position];
}

const EnumValue* Type::FindValue(int64_t number) const {
  // value_order keeps aliases in declaration order, so the last one is just before the bound.
  auto it = std::upper_bound(value_order.begin(), value_order.end(), number,
                             [this](int64_t n, int32_t position) { return n < values[position].number; });
  // With numbers 0, 1, 1, 5, looking up 1 stops at 5 and steps back to the second 1. Looking up 3
  // steps back to the same value and fails the comparison. At begin() there is nothing to step
  // back to.
  if (it == value_order.begin()) return nullptr;
  --it;
  return values[*it].number == number ? &values[*it] : nullptr;
}

void Type::RebuildLookups() {
  number_order.resize(fields.size());
  field_names.Clear();
  for (size_t i = 0; i < fields.size(); ++i) {
    number_order[i] = static_cast<int32_t>(i);
    field_names.Insert(fields[i].name, static_cast<int32_t>(i));
  }
  // Stability keeps fields with equal numbers in declaration order, so the binary search finds the
  // first one declared.
  std::stable_sort(number_order.begin(), number_order.end(), [this](int32_t a, int32_t b) { return fields[a].number < fields[b].number; });
  // A direct table for the usual small, dense field numbers; binary search for the rest.
  int32_t limit = static_cast<int32_t>(fields.size()) * 4 + 32;
  // Three fields give a limit of 3 * 4 + 32 = 44, so numbers 0 to 43 are answered directly and 44
  // upwards by search.
  dense_numbers.assign(static_cast<size_t>(limit), 0);
  for (int32_t position : number_order) {
    int32_t number = fields[position].number;
    // The first field with a number keeps the slot, which agrees with what the binary search would
    // return.
    if (number >= 0 && number < limit && dense_numbers[number] == 0) dense_numbers[number] = position + 1;
  }
  value_order.resize(values.size());
  value_names.Clear();
  for (size_t i = 0; i < values.size(); ++i) {
    value_order[i] = static_cast<int32_t>(i);
    value_names.Insert(values[i].name, static_cast<int32_t>(i));
  }
  std::stable_sort(value_order.begin(), value_order.end(), [this](int32_t a, int32_t b) { return values[a].number < values[b].number; });
}

// ---- Schema ----

namespace {

std::string_view WithoutDot(std::string_view name) { return !name.empty() && name[0] == '.' ? name.substr(1) : name; }

}  // namespace

// The dot is stripped from both the query and the stored name, so "pkg.T" and ".pkg.T" find the
// same type.
int32_t Schema::IndexOf(std::string_view name) const {
  return names_.Find(WithoutDot(name), [this](int32_t i) { return WithoutDot(types_[i].full_name); });
}

const Type* Schema::Find(std::string_view name) const {
  int32_t index = IndexOf(name);
  return index < 0 ? nullptr : &types_[index];
}

Type* Schema::Find(std::string_view name) {
  int32_t index = IndexOf(name);
  return index < 0 ? nullptr : &types_[index];
}

int32_t Schema::Intern(std::string_view full_name) {
  int32_t index = IndexOf(full_name);
  if (index >= 0) return index;
  Type type;
  // The name is copied before types_ grows and read back from the stored type afterwards, because
  // push_back may move the elements.
  type.full_name = "." + std::string(WithoutDot(full_name));
  types_.push_back(std::move(type));
  index = static_cast<int32_t>(types_.size() - 1);
  names_.Insert(WithoutDot(types_.back().full_name), index);
  return index;
}

void Schema::Rebuild() {
  // Interning may append placeholders, so walk by position and re-fetch after each intern.
  for (size_t t = 0; t < types_.size(); ++t) {
    for (size_t f = 0; f < types_[t].fields.size(); ++f) {
      if (types_[t].fields[f].type_name.empty()) continue;
      int32_t target = Intern(types_[t].fields[f].type_name);
      Field& field = types_[t].fields[f];
      field.type_index = target;
      if (field.type == FieldType::kUnresolved) {
        // A placeholder is not defined, so a field naming an unknown type becomes a message field.
        // Types that were declared explicitly are left alone.
        bool is_enum = types_[target].defined && types_[target].kind == TypeKind::kEnum;
        field.type = is_enum ? FieldType::kEnum : FieldType::kMessage;
      }
    }
  }
  int32_t next = 0;
  // This needs a separate pass: wire types and masks depend on resolved field types, and
  // references are usable only now that types_ has stopped growing.
  for (Type& type : types_) {
    type.RebuildLookups();
    // Ids start at 1 to suit Lua arrays and run on across types. A first type with two fields and
    // one oneof takes 1, 2 and 3, and 4; the next type gets 5.
    type.name_id = ++next;
    type.default_mask = 0;
    type.repeated_mask = 0;
    for (size_t position = 0; position < type.fields.size(); ++position) {
      Field& field = type.fields[position];
      field.name_id = ++next;
      field.wire = static_cast<uint8_t>(FieldWireType(field.type));
      field.no_presence = type.proto3 && field.oneof_index < 0 && !field.proto3_optional;
      // Going through uint32_t avoids sign extension, so the key has at most 35 bits and fits the
      // five varint bytes in tag. An int32 field numbered 5 gives 5 << 3 = 40, and 42 for its
      // packed tag.
      uint64_t key = uint64_t{static_cast<uint32_t>(field.number)} << 3;
      // A field without a type is never written; its tag only needs to be well-formed.
      field.tag_size = static_cast<uint8_t>(WriteVarint(field.tag, key | (field.wire & 7)));
      field.packed_tag_size = static_cast<uint8_t>(WriteVarint(field.packed_tag, key | kWireBytes));
      // The masks have 64 bits, and shifting by 64 or more is undefined. Skipping only here still
      // gives later fields their ids and tags.
      if (position >= 64) continue;
      if (field.takes_default()) type.default_mask |= uint64_t{1} << position;
      if (field.repeated) type.repeated_mask |= uint64_t{1} << position;
    }
    type.oneof_name_ids.resize(type.oneofs.size());
    for (int32_t& id : type.oneof_name_ids) id = ++next;
    for (EnumValue& value : type.values) value.name_id = ++next;
  }
  // The last id handed out equals the number of names, which InstallSchema uses to size the Lua
  // table.
  name_count_ = next;
}

}  // namespace tilehaven::pb
