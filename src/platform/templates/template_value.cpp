// Template values: construction and lookup.
#include "platform/templates/template_value.h"

namespace tilehaven {

// Each factory starts from a value of the given kind with every payload field at its default and
// fills only what belongs to that kind. Reading the payload of another kind therefore yields
// false, 0 or something empty.
TemplateValue TemplateValue::Bool(bool value) {
  TemplateValue result(Kind::Bool);
  result.boolean_ = value;
  return result;
}

TemplateValue TemplateValue::Number(double value, bool integral) {
  TemplateValue result(Kind::Number);
  result.number_ = value;
  result.integral_ = integral;
  return result;
}

TemplateValue TemplateValue::String(std::string value) {
  TemplateValue result(Kind::String);
  result.text_ = std::move(value);
  return result;
}

TemplateValue TemplateValue::Array(std::vector<TemplateValue> items) {
  TemplateValue result(Kind::Array);
  result.items_ = std::move(items);
  return result;
}

TemplateValue TemplateValue::Object(std::vector<std::pair<std::string, TemplateValue>> members) {
  TemplateValue result(Kind::Object);
  result.members_ = std::move(members);
  return result;
}

// A linear scan, so the first of several equal keys wins. The pointer leads into this value and
// must not outlive it.
const TemplateValue* TemplateValue::Find(std::string_view key) const {
  for (const auto& [name, value] : members_) {
    if (name == key) return &value;
  }
  return nullptr;
}

const char* TemplateValue::KindName(Kind kind) {
  switch (kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return "a boolean";
    case Kind::Number: return "a number";
    case Kind::String: return "a text";
    case Kind::Array: return "a list";
    case Kind::Object: return "an object";
  }
  // Reached only by a number outside the enumerators, such as a cast integer.
  return "a value";
}

}  // namespace tilehaven
