// FileDescriptorSet parsing with our own wire reader, then merging into the schema.
//
// Parsing runs first into plain records (ParsedSet), so a descriptor that fails half-way leaves
// the schema as it was, and every type name of the set is known before relative type names are
// resolved against it. Nested descriptors are parsed where they are met, so the first fault in
// reading order is the one reported; what depends on elements that may come later (the package,
// the syntax, a message's name) is filled in once their file has been read.
#include "lua_modules/pb/descriptor_loader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "lua_modules/pb/wire.h"

namespace tilehaven::pb {

namespace {

constexpr int kMaxMessageNesting = 64;

// A field as read; its packing is settled by the file's syntax unless the option was given.
struct ParsedField {
  Field field;
  bool packed_set = false;
};

struct ParsedType {
  std::string name;       // as declared
  int32_t parent = -1;    // position in the set of the enclosing message, -1 at file level
  std::string full_name;  // set once the file has been read
  TypeKind kind = TypeKind::kMessage;
  bool proto3 = false;
  std::vector<ParsedField> fields;
  std::vector<std::string> oneofs;
  std::vector<EnumValue> values;
};

struct ParsedExtension {
  std::string extendee;
  int32_t parent = -1;  // as for ParsedType
  std::string scope;    // set once the file has been read
  ParsedField field;
};

struct ParsedSet {
  std::vector<ParsedType> types;
  std::vector<ParsedExtension> extensions;
};

struct Cursor {
  const char* p;
  const char* end;
  const char* origin;  // the tag of the element holding these bytes, where its errors point
};

struct Element {
  uint32_t number = 0;
  uint32_t wire = 0;
  uint64_t varint = 0;
  Cursor bytes{nullptr, nullptr, nullptr};
  const char* start = nullptr;  // where the element's tag starts
};

// Walks the descriptor messages; every failure records where the bad element starts.
class Parser {
 public:
  Parser(const char* data, size_t size) : base_(data), size_(size) {}

  bool Parse(ParsedSet& set) {
    Cursor c{base_, base_ + size_, base_};
    Element e;
    int status;
    while ((status = Next(c, e)) > 0) {
      if (e.number == 1 && !ParseFile(Bytes(e), set)) return false;
    }
    return status == 0;
  }

  size_t failure_offset() const { return failure_; }

 private:
  // 1: one element read; 0: end of the cursor; -1: malformed.
  int Next(Cursor& c, Element& e) {
    if (c.p >= c.end) return 0;
    e.start = c.p;
    uint64_t tag = 0;
    if (!ReadVarint(c.p, c.end, tag)) return Fail(e.start);
    e.number = static_cast<uint32_t>(tag >> 3);
    e.wire = static_cast<uint32_t>(tag & 7);
    const char* value_start = c.p;
    if (e.wire == kWireVarint) {
      if (!ReadVarint(c.p, c.end, e.varint)) return Fail(value_start);
    } else if (e.wire == kWireBytes) {
      uint64_t length = 0;
      if (!ReadVarint(c.p, c.end, length) || length > uint64_t(c.end - c.p)) return Fail(value_start);
      e.bytes = Cursor{c.p, c.p + length, e.start};
      c.p += length;
    } else if (!SkipValue(c.p, c.end, e.wire, e.number)) {
      return Fail(value_start);
    }
    return 1;
  }

  int Fail(const char* at) {
    failure_ = static_cast<size_t>(at - base_) + 1;
    return -1;
  }
  bool Reject(const Element& e) { return Fail(e.start) > 0; }

  static Cursor Bytes(const Element& e) { return e.bytes; }
  static std::string Text(const Element& e) { return std::string(e.bytes.p, e.bytes.end); }

  // Checks the wire type of a known element; unknown elements pass through untouched.
  bool Expect(const Element& e, uint32_t wire) { return e.wire == wire || Reject(e); }

  bool ParseFile(Cursor body, ParsedSet& set) {
    size_t first_type = set.types.size();
    size_t first_extension = set.extensions.size();
    std::string package;
    bool proto3 = false;
    Element e;
    int status;
    while ((status = Next(body, e)) > 0) {
      bool ok = true;
      switch (e.number) {
        case 2:
          ok = Expect(e, kWireBytes);
          if (ok) package = Text(e);
          break;
        case 4: ok = Expect(e, kWireBytes) && ParseMessage(Bytes(e), -1, 0, set); break;
        case 5: ok = Expect(e, kWireBytes) && ParseEnum(Bytes(e), -1, set); break;
        case 7: ok = Expect(e, kWireBytes) && ParseExtension(Bytes(e), -1, set); break;
        case 12:
          ok = Expect(e, kWireBytes);
          if (ok) proto3 = Text(e) == "proto3";
          break;
        default: break;
      }
      if (!ok) return false;
    }
    if (status < 0) return false;
    FinishFile(set, first_type, first_extension, package.empty() ? "" : "." + package, proto3);
    return true;
  }

  // Gives the types and extensions of the file just read their names, syntax and packing.
  static void FinishFile(ParsedSet& set, size_t first_type, size_t first_extension, const std::string& scope, bool proto3) {
    // An enclosing message always comes before what it holds.
    for (size_t i = first_type; i < set.types.size(); ++i) {
      ParsedType& type = set.types[i];
      type.full_name = (type.parent < 0 ? scope : set.types[type.parent].full_name) + "." + type.name;
      type.proto3 = proto3;
      for (ParsedField& field : type.fields) SettlePacking(field, proto3);
    }
    for (size_t i = first_extension; i < set.extensions.size(); ++i) {
      ParsedExtension& extension = set.extensions[i];
      extension.scope = extension.parent < 0 ? scope : set.types[extension.parent].full_name;
      SettlePacking(extension.field, proto3);
    }
  }

  static void SettlePacking(ParsedField& parsed, bool proto3) {
    Field& field = parsed.field;
    if (!field.repeated || !IsPackable(field.type)) {
      field.packed = false;
    } else if (!parsed.packed_set) {
      field.packed = proto3;
    }
  }

  bool ParseMessage(Cursor body, int32_t parent, int depth, ParsedSet& set) {
    if (depth > kMaxMessageNesting) return Fail(body.origin) > 0;
    const char* start = body.origin;
    auto index = static_cast<int32_t>(set.types.size());
    set.types.emplace_back();
    set.types[index].parent = parent;
    Element e;
    int status;
    while ((status = Next(body, e)) > 0) {
      bool ok = true;
      switch (e.number) {
        case 1:
          ok = Expect(e, kWireBytes);
          if (ok) set.types[index].name = Text(e);
          break;
        case 2: {
          ParsedField field;
          std::string extendee;
          ok = Expect(e, kWireBytes) && ParseField(Bytes(e), field, extendee);
          if (ok) set.types[index].fields.push_back(std::move(field));
          break;
        }
        case 3: ok = Expect(e, kWireBytes) && ParseMessage(Bytes(e), index, depth + 1, set); break;
        case 4: ok = Expect(e, kWireBytes) && ParseEnum(Bytes(e), index, set); break;
        case 6: ok = Expect(e, kWireBytes) && ParseExtension(Bytes(e), index, set); break;
        case 7: ok = Expect(e, kWireBytes) && ParseMessageOptions(Bytes(e), set.types[index]); break;
        case 8:
          ok = Expect(e, kWireBytes);
          if (ok) set.types[index].oneofs.push_back(NameOf(Bytes(e)));
          break;
        default: break;
      }
      if (!ok) return false;
    }
    if (status < 0) return false;
    return !set.types[index].name.empty() || Fail(start) > 0;
  }

  bool ParseMessageOptions(Cursor body, ParsedType& type) {
    Element e;
    int status;
    while ((status = Next(body, e)) > 0) {
      if (e.number == 7) {  // map_entry
        if (!Expect(e, kWireVarint)) return false;
        if (e.varint != 0) type.kind = TypeKind::kMap;
      }
    }
    return status == 0;
  }

  // The name (field 1) of a OneofDescriptorProto; a malformed one is caught when fields refer to it.
  std::string NameOf(Cursor body) {
    Element e;
    std::string name;
    while (Next(body, e) > 0) {
      if (e.number == 1 && e.wire == kWireBytes) name = Text(e);
    }
    return name;
  }

  // Adds value to the enum, in place of an earlier value of the same name (as names must stay
  // unique); positions maps the names seen so far to their place.
  static void PutValue(ParsedType& type, EnumValue value, std::unordered_map<std::string, size_t>& positions) {
    auto [it, added] = positions.try_emplace(value.name, type.values.size());
    if (added) {
      type.values.push_back(std::move(value));
    } else {
      type.values[it->second] = std::move(value);
    }
  }

  bool ParseEnum(Cursor body, int32_t parent, ParsedSet& set) {
    const char* start = body.origin;
    std::unordered_map<std::string, size_t> positions;
    ParsedType type;
    type.kind = TypeKind::kEnum;
    type.parent = parent;
    Element e;
    int status;
    while ((status = Next(body, e)) > 0) {
      if (e.number == 1) {
        if (!Expect(e, kWireBytes)) return false;
        type.name = Text(e);
      } else if (e.number == 2) {
        if (!Expect(e, kWireBytes)) return false;
        EnumValue value;
        if (!ParseEnumValue(Bytes(e), value)) return false;
        PutValue(type, std::move(value), positions);
      }
    }
    if (status < 0) return false;
    if (type.name.empty()) return Fail(start) > 0;
    set.types.push_back(std::move(type));
    return true;
  }

  bool ParseEnumValue(Cursor body, EnumValue& value) {
    const char* start = body.origin;
    Element e;
    int status;
    while ((status = Next(body, e)) > 0) {
      if (e.number == 1) {
        if (!Expect(e, kWireBytes)) return false;
        value.name = Text(e);
      } else if (e.number == 2) {
        if (!Expect(e, kWireVarint)) return false;
        value.number = static_cast<int32_t>(e.varint);
      }
    }
    if (status < 0) return false;
    return !value.name.empty() || Fail(start) > 0;
  }

  bool ParseExtension(Cursor body, int32_t parent, ParsedSet& set) {
    const char* start = body.origin;
    ParsedExtension extension;
    if (!ParseField(body, extension.field, extension.extendee)) return false;
    if (extension.extendee.empty()) return Fail(start) > 0;
    extension.parent = parent;
    extension.field.field.extension = true;
    set.extensions.push_back(std::move(extension));
    return true;
  }

  bool ParseField(Cursor body, ParsedField& parsed, std::string& extendee) {
    const char* start = body.origin;
    Field& field = parsed.field;
    uint64_t label = 1, type = 0;
    Element e;
    int status;
    while ((status = Next(body, e)) > 0) {
      switch (e.number) {
        case 1:
        case 2:
        case 6:
        case 7:
          if (!Expect(e, kWireBytes)) return false;
          if (e.number == 1) field.name = Text(e);
          if (e.number == 2) extendee = Text(e);
          if (e.number == 6) field.type_name = Text(e);
          if (e.number == 7) field.default_text = Text(e), field.has_default_text = true;
          break;
        case 3:
        case 4:
        case 5:
        case 9:
        case 17:
          if (!Expect(e, kWireVarint)) return false;
          if (e.number == 3) field.number = static_cast<int32_t>(e.varint);
          if (e.number == 4) label = e.varint;
          if (e.number == 5) type = e.varint;
          if (e.number == 9) field.oneof_index = static_cast<int32_t>(e.varint);
          if (e.number == 17) field.proto3_optional = e.varint != 0;
          break;
        case 8:
          if (!Expect(e, kWireBytes) || !ParseFieldOptions(Bytes(e), parsed)) return false;
          break;
        default: break;
      }
    }
    if (status < 0) return false;
    // A field with neither type nor type name loads; it keeps no type, and using it is an error.
    bool needs_type_name = type == 10 || type == 11 || type == 14;
    if (field.name.empty() || type > 18 || label < 1 || label > 3 || (needs_type_name && field.type_name.empty())) {
      return Fail(start) > 0;
    }
    field.type = static_cast<FieldType>(type);
    field.repeated = label == 3;
    // proto3 `optional` is modelled as a field with presence, not as a oneof of one member.
    if (field.proto3_optional) field.oneof_index = -1;
    return true;
  }

  bool ParseFieldOptions(Cursor body, ParsedField& parsed) {
    Element e;
    int status;
    while ((status = Next(body, e)) > 0) {
      if (e.number == 2) {  // packed
        if (!Expect(e, kWireVarint)) return false;
        parsed.field.packed = e.varint != 0;
        parsed.packed_set = true;
      }
    }
    return status == 0;
  }

  const char* base_;
  size_t size_;
  size_t failure_ = 0;
};

// ---- Defaults ----

bool ParseSigned(const std::string& text, uint64_t& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  out = static_cast<uint64_t>(value);
  return true;
}

bool ParseUnsigned(const std::string& text, uint64_t& out) {
  if (text.empty() || text[0] == '-') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  out = static_cast<uint64_t>(value);
  return true;
}

void ParseDefault(Field& field) {
  DefaultValue& d = field.default_value;
  d = DefaultValue{};
  if (!field.has_default_text) return;
  const std::string& text = field.default_text;
  switch (field.type) {
    case FieldType::kInt32:
    case FieldType::kInt64:
    case FieldType::kSint32:
    case FieldType::kSint64:
    case FieldType::kSfixed32:
    case FieldType::kSfixed64:
      if (ParseSigned(text, d.integer)) d.kind = DefaultValue::Kind::kInteger;
      break;
    case FieldType::kUint32:
    case FieldType::kUint64:
    case FieldType::kFixed32:
    case FieldType::kFixed64:
      if (ParseUnsigned(text, d.integer)) d.kind = DefaultValue::Kind::kInteger;
      break;
    case FieldType::kFloat:
    case FieldType::kDouble: {
      char* end = nullptr;
      d.real = std::strtod(text.c_str(), &end);
      if (!text.empty() && *end == '\0') d.kind = DefaultValue::Kind::kReal;
      break;
    }
    case FieldType::kBool:
      if (text == "true" || text == "false") {
        d.kind = DefaultValue::Kind::kBool;
        d.boolean = text == "true";
      }
      break;
    case FieldType::kString:
    case FieldType::kEnum:
    case FieldType::kUnresolved:  // an enum field named by type name only, or one without a type
      d.kind = DefaultValue::Kind::kText;
      d.text = text;
      break;
    case FieldType::kBytes:
      d.kind = DefaultValue::Kind::kText;
      d.text = UnescapeC(text);
      break;
    default: break;
  }
}

// ---- Merging ----

// Finds a relative type name the way protoc scopes them: innermost enclosing scope first.
std::string ResolveTypeName(const Schema& schema, const std::string& scope, const std::string& name) {
  if (name.empty() || name[0] == '.') return name;
  std::string prefix = scope;
  for (;;) {
    std::string candidate = prefix + "." + name;
    if (schema.IndexOf(candidate) >= 0 || prefix.empty()) return candidate;
    prefix.resize(prefix.rfind('.'));
  }
}

// Adds field to type in place of the fields of the same name or number, so that names and numbers
// stay unique (lookups and the pb.fields iterator, which resumes by name, rely on it).
void PutField(Type& type, Field field) {
  auto clashes = [&field](const Field& existing) { return existing.name == field.name || existing.number == field.number; };
  auto first = std::find_if(type.fields.begin(), type.fields.end(), clashes);
  if (first == type.fields.end()) {
    type.fields.push_back(std::move(field));
    return;
  }
  type.fields.erase(std::remove_if(first + 1, type.fields.end(), clashes), type.fields.end());
  *first = std::move(field);
}

void DefineType(Schema& schema, ParsedType& parsed) {
  Type& type = schema.at(schema.Intern(parsed.full_name));
  std::vector<Field> kept;
  for (Field& field : type.fields) {
    if (field.extension && !type.dead) kept.push_back(std::move(field));
  }
  type.fields = std::move(kept);
  type.kind = parsed.kind;
  type.proto3 = parsed.proto3;
  type.defined = true;
  type.dead = false;
  type.oneofs = std::move(parsed.oneofs);
  type.values = std::move(parsed.values);
  for (ParsedField& field : parsed.fields) PutField(type, std::move(field.field));
}

void Merge(Schema& schema, ParsedSet& set) {
  for (ParsedType& parsed : set.types) schema.Intern(parsed.full_name);
  for (ParsedType& parsed : set.types) {
    for (ParsedField& field : parsed.fields) {
      field.field.type_name = ResolveTypeName(schema, parsed.full_name, field.field.type_name);
      ParseDefault(field.field);
    }
    DefineType(schema, parsed);
  }
  for (ParsedExtension& extension : set.extensions) {
    Field& field = extension.field.field;
    field.type_name = ResolveTypeName(schema, extension.scope, field.type_name);
    ParseDefault(field);
    std::string extendee = ResolveTypeName(schema, extension.scope, extension.extendee);
    PutField(schema.at(schema.Intern(extendee)), std::move(field));
  }
  schema.Rebuild();
}

}  // namespace

bool LoadFileDescriptorSet(Schema& schema, const char* data, size_t size, size_t& offset) {
  Parser parser(data, size);
  ParsedSet set;
  if (!parser.Parse(set)) {
    offset = parser.failure_offset();
    return false;
  }
  Merge(schema, set);
  offset = size + 1;
  return true;
}

std::string UnescapeC(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    c = text[++i];
    if (c >= '0' && c <= '7') {
      int value = 0;
      for (int n = 0; n < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++n, ++i) {
        value = value * 8 + (text[i] - '0');
      }
      --i;
      out += static_cast<char>(value);
    } else if ((c == 'x' || c == 'X') && i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
      int value = 0;
      for (int n = 0; n < 2 && i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])); ++n) {
        char h = text[++i];
        value = value * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
      }
      out += static_cast<char>(value);
    } else {
      static const char from[] = "abfnrtv";
      static const char to[] = "\a\b\f\n\r\t\v";
      const char* hit = std::strchr(from, c);
      out += hit != nullptr && c != '\0' ? to[hit - from] : c;
    }
  }
  return out;
}

}  // namespace tilehaven::pb
