// Typed JSON field readers over nlohmann/json.
#include "platform/util/json_reader.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/util/message_excerpt.h"

namespace tilehaven::json {
namespace {

// Gives the "found ..." half of a wrong-type message, worded for whoever wrote the JSON.
const char* Describe(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::string: return "text";
    case nlohmann::json::value_t::boolean: return "a boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "an integer";
    // The library stores a number as floating point when it is written with a point or an
    // exponent, so 2.0 and 1e3 land here too.
    case nlohmann::json::value_t::number_float: return "a number with a fraction";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::object: return "an object";
    case nlohmann::json::value_t::null: return "null";
    default: return "an unsupported value";
  }
}

// Relies on Location::Fail always throwing. Callers use the value straight after their type check,
// so this must not return.
[[noreturn]] void WrongType(const nlohmann::json& value, const char* expected, const Location& at) {
  at.Fail(std::string("should be ") + expected + ", found " + Describe(value));
}

// The value under `key`, or nullptr when absent or null.
const nlohmann::json* Find(const nlohmann::json& object, std::string_view key) {
  // On a value that is not an object the library's find gives end(), so the key simply counts as
  // absent.
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  // Points into `object`, and so is good only while that value lives and stays unchanged.
  return &*found;
}

// The library's message without its own prefix and position: "[json.exception.parse_error.101]
// parse error at line 1, column 2: syntax error while parsing ..." keeps "syntax error while ...".
std::string WhatWentWrong(const nlohmann::json::parse_error& error) {
  std::string message = error.what();
  std::size_t position = message.find("parse error");
  // The search starts at "parse error", past the library's tag. If either mark is missing, the
  // full message is used.
  std::size_t colon = position == std::string::npos ? std::string::npos : message.find(": ", position);
  // Its "last read: '...'" quotes the input, which may be a megabyte of one token.
  return MessageExcerpt(colon == std::string::npos ? message : message.substr(colon + 2));
}

std::string SyntaxError(std::string_view text, std::string_view source, const nlohmann::json::parse_error& error) {
  // `byte` is 1-based and may point one past the end (input that stops too early).
  std::size_t end = std::min<std::size_t>(error.byte == 0 ? 0 : error.byte - 1, text.size());
  std::size_t line = 1, column = 1;
  for (std::size_t at = 0; at < end; ++at) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++column;  // a continuation byte belongs to the character before it
    }
  }
  return std::string(source) + ": line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + WhatWentWrong(error);
}

// The deepest nesting of arrays and objects in `text`, counted outside strings; stops counting
// once it passes `limit`.
std::size_t NestingDepth(std::string_view text, std::size_t limit) {
  // A flat scan that needs no stack of its own. Brackets are not matched by kind, so "[}" counts
  // as closed; the parser reports such errors afterwards.
  std::size_t depth = 0, deepest = 0;
  bool inString = false;
  for (std::size_t at = 0; at < text.size() && deepest <= limit; ++at) {
    char c = text[at];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so that \" does not end the string.
        ++at;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The check above keeps a stray closing bracket from wrapping the unsigned depth round to a
      // huge number.
      --depth;
    }
  }
  return deepest;
}

}  // namespace

// Builds the text from the outermost place inwards, as in "layers[2].name". A root without a
// parent adds nothing, so its path is empty.
std::string Location::path() const {
  std::string text;
  if (parent_ != nullptr) text = parent_->path();
  if (isIndex_) {
    text += "[" + std::to_string(index_) + "]";
  } else if (parent_ != nullptr) {
    // No dot before a top-level key.
    if (!text.empty()) text += ".";
    text += key_;
  }
  return text;
}

// Always throws. `problem` continues a sentence begun by the path, so it should start with a verb,
// as in: "layers[2]" should be an object, found null.
void Location::Fail(std::string_view problem) const {
  std::string where = path();
  std::string message(source_);
  message += where.empty() ? ": the top level " : ": \"" + where + "\" ";
  message += problem;
  throw JsonShapeError(message);
}

nlohmann::json ParseJson(std::string_view text, std::string_view source) {
  // Whatever walks a parsed value recursively (conversions, dumps) must not run out of stack.
  if (NestingDepth(text, kMaxJsonDepth) > kMaxJsonDepth) {
    throw JsonShapeError(std::string(source) + ": arrays and objects nest deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  }
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& error) {
    // parse_error derives from the library's general exception, so this handler must stay first,
    // or syntax errors would lose their line and column.
    throw JsonShapeError(SyntaxError(text, source, error));
  } catch (const nlohmann::json::exception& error) {
    // Valid syntax the library cannot hold, such as 1e999 (out of the double range).
    std::string_view message = error.what();
    // Cuts the leading "[json.exception...] " tag, which means nothing to someone editing the
    // JSON.
    if (std::size_t tag = message.find("] "); message.starts_with("[json.exception") && tag != std::string_view::npos) {
      message.remove_prefix(tag + 2);
    }
    throw JsonShapeError(std::string(source) + ": " + MessageExcerpt(message));
  }
}

nlohmann::json ParseObject(std::string_view text, std::string_view source) {
  nlohmann::json root = ParseJson(text, source);
  RequireObject(root, Location(source));
  return root;
}

// An absent or null key leaves `out` as the caller set it, so defaults go in before the call. The
// other Read overloads keep the same rule.
void Read(const nlohmann::json& object, std::string_view key, const Location& at, std::string& out) {
  const nlohmann::json* value = Find(object, key);
  if (value == nullptr) return;
  if (!value->is_string()) WrongType(*value, "text", at.Key(key));
  out = value->get_ref<const std::string&>();
}

void Read(const nlohmann::json& object, std::string_view key, const Location& at, bool& out) {
  const nlohmann::json* value = Find(object, key);
  if (value == nullptr) return;
  // There is no conversion: 0, 1 and "true" are all refused.
  if (!value->is_boolean()) WrongType(*value, "true or false", at.Key(key));
  out = value->get<bool>();
}

void Read(const nlohmann::json& object, std::string_view key, const Location& at, std::int32_t& out) {
  // Starts from the current value, so that when the key is absent the 64-bit Read changes nothing
  // and the same number is written back.
  std::int64_t wide = out;
  Read(object, key, at, wide);
  // Without this check 3000000000 would wrap to -1294967296 in the cast below.
  if (wide < std::numeric_limits<std::int32_t>::min() || wide > std::numeric_limits<std::int32_t>::max()) {
    at.Key(key).Fail("should be a 32-bit integer, found " + std::to_string(wide));
  }
  out = static_cast<std::int32_t>(wide);
}

void Read(const nlohmann::json& object, std::string_view key, const Location& at, std::int64_t& out) {
  const nlohmann::json* value = Find(object, key);
  if (value == nullptr) return;
  // nlohmann stores values above the signed range as unsigned; is_number_integer() covers both.
  if (value->is_number_unsigned()) {
    // Compared as unsigned, because 9223372036854775808 turned into a signed number first would be
    // negative and pass.
    if (value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      at.Key(key).Fail("should be a 64-bit integer, found " + value->dump());
    }
    out = static_cast<std::int64_t>(value->get<std::uint64_t>());
  } else if (value->is_number_integer()) {
    out = value->get<std::int64_t>();
  } else {
    // A floating-point number is refused even when it is whole, such as 2.0.
    WrongType(*value, "an integer", at.Key(key));
  }
}

void Read(const nlohmann::json& object, std::string_view key, const Location& at, std::vector<std::string>& out) {
  const nlohmann::json* array = FindArray(object, key, at);
  if (array == nullptr) return;
  Location here = at.Key(key);
  // Items are gathered apart and moved over at the end, so a wrong item throws with `out`
  // untouched. An empty array does clear `out`, unlike an absent one.
  std::vector<std::string> items;
  items.reserve(array->size());
  for (std::size_t i = 0; i < array->size(); ++i) items.push_back(RequireString((*array)[i], here.Index(i)));
  out = std::move(items);
}

// A null result means the key is absent or null, and callers must test for it; a value of another
// type throws.
const nlohmann::json* FindArray(const nlohmann::json& object, std::string_view key, const Location& at) {
  const nlohmann::json* value = Find(object, key);
  if (value != nullptr && !value->is_array()) WrongType(*value, "an array", at.Key(key));
  return value;
}

const nlohmann::json* FindObject(const nlohmann::json& object, std::string_view key, const Location& at) {
  const nlohmann::json* value = Find(object, key);
  if (value != nullptr && !value->is_object()) WrongType(*value, "an object", at.Key(key));
  return value;
}

void RequireObject(const nlohmann::json& value, const Location& at) {
  if (!value.is_object()) WrongType(value, "an object", at);
}

// Stricter than Read: null is an error here. The reference points into `value`, which must outlive
// it.
const std::string& RequireString(const nlohmann::json& value, const Location& at) {
  if (!value.is_string()) WrongType(value, "text", at);
  return value.get_ref<const std::string&>();
}

// Expects a value already known to be an object: items() also walks arrays, using the index as
// key, and the first element would be reported as unknown key "0".
void RejectUnknownKeys(const nlohmann::json& object, std::initializer_list<std::string_view> known, const Location& at) {
  for (const auto& [key, value] : object.items()) {
    // Stops at the first unknown key. One whose value is null is refused as well, although the
    // readers treat null as absent.
    if (std::find(known.begin(), known.end(), key) == known.end()) at.Key(key).Fail("is not a known key");
  }
}

}  // namespace tilehaven::json
