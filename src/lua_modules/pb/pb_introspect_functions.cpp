// pb.types, pb.type, pb.fields, pb.field, pb.enum and pb.typefmt: looking into the schema.
#include <cstring>

#include "lua_modules/pb/integer_text.h"
#include "lua_modules/pb/pb_module.h"
#include "lua_modules/pb/pb_state.h"

namespace tilehaven::pb {

namespace {

// The comma operator makes PushState run before lua_gettop, so state is the index of what was just
// pushed. The two pushed values shift the top, so callers must reach their arguments by positive
// index. The returned reference relies on the schema handle staying on the stack.
const Schema& CurrentSchema(lua_State* L) {
  int state = (PushState(L), lua_gettop(L));
  return *PushSchema(L, state);  // both stay on the stack for the rest of the call
}

// A cleared type keeps its entry with the dead mark, so a successful Find is not enough and live()
// is tested too. An argument that is neither string nor number makes lua_tolstring give null and
// ends as nullptr, not as a Lua error.
const Type* FindLive(const Schema& schema, lua_State* L, int arg) {
  size_t length = 0;
  const char* name = lua_tolstring(L, arg, &length);
  const Type* type = name != nullptr ? schema.Find(std::string_view(name, length)) : nullptr;
  return type != nullptr && type->live() ? type : nullptr;
}

// A field or value number argument; numbers outside int64 map to one that matches nothing.
int64_t CheckNumberKey(lua_State* L, int arg) {
  // The cast at the end reads the 64 bits as signed, so a pattern of all ones becomes -1 and
  // negative enum numbers can be looked up. A non-number argument raises an error in
  // luaL_checknumber.
  uint64_t value = 0;
  if (!NumberToInteger(luaL_checknumber(L, arg), value)) return INT64_MIN;
  return static_cast<int64_t>(value);
}

// Pushes by length, because a string_view need not end in a zero byte.
void PushView(lua_State* L, std::string_view text) { lua_pushlstring(L, text.data(), text.size()); }

// The returned 3 is the count of pushed values, which callers hand straight back to Lua as their
// own result count.
int PushTypeInfo(lua_State* L, const Type& type) {
  PushView(L, type.full_name);
  PushView(L, type.base_name());
  lua_pushstring(L, TypeKindName(type.kind));
  return 3;
}

// Stateless iterator: the control value is the full name of the type returned last, and its index
// gives the place to go on from. With the previous type at index 4 the scan starts at 5 and skips
// dead entries. A name no longer in the schema ends the loop, as does running past the last type.
int TypesIterator(lua_State* L) {
  const Schema& schema = CurrentSchema(L);
  size_t start = 0;
  if (!lua_isnoneornil(L, 2)) {
    int32_t previous = schema.IndexOf(luaL_checkstring(L, 2));
    if (previous < 0) return 0;
    start = static_cast<size_t>(previous) + 1;
  }
  for (size_t i = start; i < schema.size(); ++i) {
    const Type& type = schema.at(static_cast<int32_t>(i));
    if (type.live()) return PushTypeInfo(L, type);
  }
  return 0;
}

// Gives the generic for its triple: iterator, state and control. The state is nil because
// TypesIterator finds the schema itself on each step, and a nil control means start at index 0.
int Types(lua_State* L) {
  lua_pushcfunction(L, TypesIterator);
  lua_pushnil(L);
  lua_pushnil(L);
  return 3;
}

int TypeFunction(lua_State* L) {
  luaL_checkstring(L, 1);
  const Type* type = FindLive(CurrentSchema(L), L, 1);
  return type != nullptr ? PushTypeInfo(L, *type) : 0;
}

// name, number, type name, default text, label [, oneof name, oneof index]
int PushFieldInfo(lua_State* L, const Type& type, const Field& field) {
  // A field with an empty type_name is described by its built-in type's name; otherwise the name
  // of the message or enum it refers to is pushed.
  PushView(L, field.name);
  lua_pushinteger(L, field.number);
  if (field.type_name.empty()) {
    lua_pushstring(L, FieldTypeName(field.type));
  } else {
    PushView(L, field.type_name);
  }
  if (field.has_default_text) {
    PushView(L, field.default_text);
  } else {
    lua_pushnil(L);
  }
  // Packed is tested first so that a field with both flags set reports "packed" and not
  // "repeated".
  lua_pushstring(L, field.packed ? "packed" : field.repeated ? "repeated" : "optional");
  // A negative index means the field is in no oneof. An index beyond the type's oneofs list is
  // treated the same way, which keeps the array access below in range.
  if (field.oneof_index < 0 || static_cast<size_t>(field.oneof_index) >= type.oneofs.size()) return 5;
  PushView(L, type.oneofs[field.oneof_index]);
  lua_pushinteger(L, field.oneof_index);
  return 7;
}

int PushValueInfo(lua_State* L, const EnumValue& value) {
  PushView(L, value.name);
  lua_pushinteger(L, value.number);
  return 2;
}

// Steps through fields, or through values when the type is an enum. The state is the type name and
// the control is the previous member's name, both resolved again on each step. If the type is
// cleared or the member removed during the loop, the lookup fails and the loop ends without an
// error.
int FieldsIterator(lua_State* L) {
  const Type* type = FindLive(CurrentSchema(L), L, 1);
  if (type == nullptr) return 0;
  bool is_enum = type->kind == TypeKind::kEnum;
  int32_t next = 0;
  if (!lua_isnoneornil(L, 2)) {
    size_t length = 0;
    const char* previous = luaL_checklstring(L, 2, &length);
    int32_t position = is_enum ? type->ValuePosition({previous, length}) : type->FieldPosition({previous, length});
    if (position < 0) return 0;
    next = position + 1;
  }
  if (is_enum) {
    return static_cast<size_t>(next) < type->values.size() ? PushValueInfo(L, type->values[next]) : 0;
  }
  return static_cast<size_t>(next) < type->fields.size() ? PushFieldInfo(L, *type, type->fields[next]) : 0;
}

// Only checks that the name is a string; an unknown type shows up as a loop with no steps, since
// FieldsIterator then returns nothing.
int Fields(lua_State* L) {
  luaL_checkstring(L, 1);
  lua_pushcfunction(L, FieldsIterator);
  lua_pushvalue(L, 1);
  lua_pushnil(L);
  return 3;
}

int FieldFunction(lua_State* L) {
  luaL_checkstring(L, 1);
  const Type* type = FindLive(CurrentSchema(L), L, 1);
  if (type == nullptr) return 0;
  // lua_type tells a real string from a number, where lua_isstring would accept both. The string
  // "1" is therefore looked up as a name and the number 1 as a field or value number.
  bool by_name = lua_type(L, 2) == LUA_TSTRING;
  size_t length = 0;
  const char* name = by_name ? lua_tolstring(L, 2, &length) : nullptr;
  int64_t number = by_name ? 0 : CheckNumberKey(L, 2);
  if (type->kind == TypeKind::kEnum) {
    const EnumValue* value = by_name ? type->FindValue(std::string_view(name, length)) : type->FindValue(number);
    return value != nullptr ? PushValueInfo(L, *value) : 0;
  }
  const Field* field = by_name ? type->FindField(std::string_view(name, length)) : type->FindField(number);
  return field != nullptr ? PushFieldInfo(L, *type, *field) : 0;
}

// Translates both ways: a number gives the value's name, a string gives its number. An unknown
// type, a type that is not an enum, or an unknown value returns nothing.
int Enum(lua_State* L) {
  luaL_checkstring(L, 1);
  const Type* type = FindLive(CurrentSchema(L), L, 1);
  if (type == nullptr || type->kind != TypeKind::kEnum) return 0;
  if (lua_type(L, 2) == LUA_TNUMBER) {
    const EnumValue* value = type->FindValue(CheckNumberKey(L, 2));
    if (value == nullptr) return 0;
    PushView(L, value->name);
    return 1;
  }
  size_t length = 0;
  const char* name = luaL_checklstring(L, 2, &length);
  const EnumValue* value = type->FindValue(std::string_view(name, length));
  if (value == nullptr) return 0;
  lua_pushinteger(L, value->number);
  return 1;
}

// Letters shared with the buffer and slice formats, indexed by descriptor type id.
const char kTypeLetters[] = "?FfIUiXxbtgSsuvyYjJ";

// What number means depends on the branch of TypeFormat: a type id for a letter, a wire type for a
// name, or -1 together with "!" when nothing matched.
int PushFormat(lua_State* L, const char* letter_or_name, int number) {
  lua_pushstring(L, letter_or_name);
  lua_pushinteger(L, number);
  return 2;
}

// The lookups run in a fixed order: single letter, field type name, wire type name, then schema
// type. An earlier match hides a schema type of the same name, and a one-character text never
// reaches the schema.
int TypeFormat(lua_State* L) {
  size_t length = 0;
  const char* text = luaL_checklstring(L, 1, &length);
  if (length == 1) {
    // strchr also finds the terminating zero, so a text holding a single zero byte would hit the
    // end of the table; the next line turns that into "!". The '?' only fills index 0, which is no
    // type id, and is refused here.
    const char* hit = text[0] != '?' ? std::strchr(kTypeLetters, text[0]) : nullptr;
    if (hit == nullptr || *hit == '\0') return PushFormat(L, "!", -1);
    // The position in the table is the type id: 'i' is found at index 5, so the result is the name
    // of type 5 and the number 5.
    int id = static_cast<int>(hit - kTypeLetters);
    return PushFormat(L, FieldTypeName(static_cast<FieldType>(id)), id);
  }
  for (int id = 1; id <= 18; ++id) {
    auto type = static_cast<FieldType>(id);
    if (std::strcmp(text, FieldTypeName(type)) == 0) {
      char letter[2] = {kTypeLetters[id], '\0'};
      return PushFormat(L, letter, static_cast<int>(FieldWireType(type)));
    }
  }
  // Wire type 2 has no row here; the message result at the end of the function reports it.
  static const struct {
    const char* name;
    const char* letter;
    int wire;
  } wires[] = {{"varint", "v", 0}, {"64bit", "q", 1}, {"gstart", "!", 3}, {"gend", "!", 4}, {"32bit", "d", 5}};
  for (const auto& wire : wires) {
    if (std::strcmp(text, wire.name) == 0) return PushFormat(L, wire.letter, wire.wire);
  }
  const Type* type = FindLive(CurrentSchema(L), L, 1);
  if (type == nullptr) return PushFormat(L, "!", -1);
  // Enums travel as varints, wire type 0, and messages as length-delimited data, wire type 2.
  return type->kind == TypeKind::kEnum ? PushFormat(L, "enum", 0) : PushFormat(L, "message", 2);
}

}  // namespace

void RegisterIntrospectFunctions(lua_State* L) {
  static const luaL_Reg functions[] = {{"types", Types}, {"type", TypeFunction},  {"fields", Fields}, {"field", FieldFunction},
                                       {"enum", Enum},   {"typefmt", TypeFormat}, {nullptr, nullptr}};
  // lua_setfield pops the function it stores, so the module table is back at the top for the next
  // round.
  for (const luaL_Reg* f = functions; f->name != nullptr; ++f) {
    lua_pushcfunction(L, f->func);
    lua_setfield(L, -2, f->name);
  }
}

}  // namespace tilehaven::pb
