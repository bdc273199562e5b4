// Typed reading of JSON objects with error messages that name the file and the key path.
//
// Used by the .cpp files that map our file formats onto records. The readers throw
// JsonShapeError, which the format's parse function catches at its entry and turns into a
// failed Result; nothing of it reaches callers. Only the forward declarations of
// nlohmann/json are pulled in here.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tilehaven::json {

class JsonShapeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where a value sits: a source name and a key path such as bundleInfos[2].md5. Children refer
// to their parent, so a Location must not outlive the one it was made from; the path text is
// only built when something fails.
class Location {
 public:
  explicit Location(std::string_view source) : source_(source) {}
  Location Key(std::string_view key) const { return Location(this, key, 0, false); }
  Location Index(std::size_t index) const { return Location(this, {}, index, true); }

  std::string path() const;
  // Throws JsonShapeError: `{source}: "{path}" {problem}`.
  [[noreturn]] void Fail(std::string_view problem) const;

 private:
  Location(const Location* parent, std::string_view key, std::size_t index, bool isIndex)
      : source_(parent->source_), parent_(parent), key_(key), index_(index), isIndex_(isIndex) {}

  std::string_view source_;
  const Location* parent_ = nullptr;
  std::string_view key_;
  std::size_t index_ = 0;
  bool isIndex_ = false;
};

// The deepest nesting of arrays and objects ParseJson takes; no file of ours comes near it.
inline constexpr std::size_t kMaxJsonDepth = 512;

// Parses JSON text; a syntax error throws JsonShapeError as every JSON error of the shell reads:
// `{source}: line {L}, column {C}: {what}` (lines and columns count from 1, columns in characters).
// Text nesting deeper than kMaxJsonDepth, and numbers out of range (1e999), throw it too.
nlohmann::json ParseJson(std::string_view text, std::string_view source);
// Parses text that must hold one JSON object; throws JsonShapeError naming the source.
nlohmann::json ParseObject(std::string_view text, std::string_view source);

// Field readers. A missing key or a null value leaves `out` as it is (the record's default);
// a value of another type throws.
void Read(const nlohmann::json& object, std::string_view key, const Location& at, std::string& out);
void Read(const nlohmann::json& object, std::string_view key, const Location& at, bool& out);
void Read(const nlohmann::json& object, std::string_view key, const Location& at, std::int32_t& out);
void Read(const nlohmann::json& object, std::string_view key, const Location& at, std::int64_t& out);
void Read(const nlohmann::json& object, std::string_view key, const Location& at, std::vector<std::string>& out);

// The array or object under `key`, or nullptr when the key is missing or null.
const nlohmann::json* FindArray(const nlohmann::json& object, std::string_view key, const Location& at);
const nlohmann::json* FindObject(const nlohmann::json& object, std::string_view key, const Location& at);

void RequireObject(const nlohmann::json& value, const Location& at);
// The text of a value that must be a string (array elements, map keys' values).
const std::string& RequireString(const nlohmann::json& value, const Location& at);
// For inputs we author ourselves (build descriptions): a key outside `known` is a mistake.
void RejectUnknownKeys(const nlohmann::json& object, std::initializer_list<std::string_view> known, const Location& at);

}  // namespace tilehaven::json
