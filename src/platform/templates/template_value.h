// A parsed value of a template or scene file: the JSON data model without the JSON library.
//
// Templates are parsed once (template_instantiator.h) and may be instantiated many times;
// component types read their fields from these values through SerializedFields.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tilehaven {

class TemplateValue {
 public:
  enum class Kind { Null, Bool, Number, String, Array, Object };

  static TemplateValue Null() { return TemplateValue(Kind::Null); }
  static TemplateValue Bool(bool value);
  static TemplateValue Number(double value, bool integral);
  static TemplateValue String(std::string value);
  static TemplateValue Array(std::vector<TemplateValue> items);
  static TemplateValue Object(std::vector<std::pair<std::string, TemplateValue>> members);

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::Null; }
  bool isBool() const { return kind_ == Kind::Bool; }
  bool isNumber() const { return kind_ == Kind::Number; }
  bool isIntegral() const { return kind_ == Kind::Number && integral_; }
  bool isString() const { return kind_ == Kind::String; }
  bool isArray() const { return kind_ == Kind::Array; }
  bool isObject() const { return kind_ == Kind::Object; }

  bool boolean() const { return boolean_; }
  double number() const { return number_; }
  const std::string& text() const { return text_; }
  const std::vector<TemplateValue>& items() const { return items_; }
  // Members in file order.
  const std::vector<std::pair<std::string, TemplateValue>>& members() const { return members_; }
  // The member with this key, or none (also when this is not an object).
  const TemplateValue* Find(std::string_view key) const;

  // "null", "a boolean", "a number", "a text", "a list", "an object".
  static const char* KindName(Kind kind);

 private:
  explicit TemplateValue(Kind kind) : kind_(kind) {}
  Kind kind_;
  bool boolean_ = false;
  bool integral_ = false;
  double number_ = 0;
  std::string text_;
  std::vector<TemplateValue> items_;
  std::vector<std::pair<std::string, TemplateValue>> members_;
};

}  // namespace tilehaven
