// The preferences store's memory, its JSON file and the load and save paths.
#include "platform/services/preferences.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <variant>

#include "platform/services/app_paths.h"
#include "platform/services/console_log.h"
#include "platform/services/file_system.h"
#include "platform/util/json_reader.h"

namespace tilehaven {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Value = std::variant<std::string, float, int>;

// Keeps typed values in a sorted map in memory and converts that map to and from a JSON file. The
// public methods, Reset aside, reach the map through Loaded, which reads the file on first use;
// after that only Save touches the disk. Setters check for UTF-8 before a value enters the map,
// because the JSON writer throws on anything else. A load that fails leaves an empty map, so
// callers simply get their defaults.
constexpr int kFormat = 1;

struct Store {
  // Tells a store that was never read from one that was read and is empty.
  bool loaded = false;
  fs::path path;
  // std::less<> allows lookups by string_view without building a std::string.
  std::map<std::string, Value, std::less<>> values;
};

Store& State() {
  static Store store;
  return store;
}

// ---- UTF-8 check (the JSON writer refuses anything else) ----

std::size_t SequenceLength(std::string_view text, std::size_t at) {
  // Reading past the end gives 0, which is no valid continuation byte, so a sequence cut short at
  // the end of the text is rejected without a separate length check.
  auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  unsigned lead = byte(at);
  if (lead < 0x80) return 1;
  unsigned low = 0x80, high = 0xBF;  // the allowed range of the second byte
  std::size_t length;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms; a stray continuation
  // byte (0x80 to 0xBF) also falls through to the 0 below.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  // The bytes E2 82 AC pass and give 3; ED A0 80 fails here, because after ED the second byte may
  // be at most 9F.
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

void RequireUtf8(std::string_view what, std::string_view text) {
  // SequenceLength returns 0 only for bad input, which throws, so each pass moves on by at least
  // one byte.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = SequenceLength(text, at);
    if (length == 0) {
      throw std::invalid_argument("Preferences: the " + std::string(what) + " is not valid UTF-8 (byte " + std::to_string(at) + ")");
    }
    at += length;
  }
}

// ---- the file ----

Json EncodeFloat(float value) {
  // JSON has no numbers for NaN and the infinities, and the library would write them as null;
  // DecodeFloat turns these texts back.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  return static_cast<double>(value);  // exact, so the float reads back unchanged
}

float DecodeFloat(const Json& value, const std::string& key) {
  // Whole numbers are accepted too, so a hand-edited 2 loads as 2.0.
  if (value.is_number()) return static_cast<float>(value.get<double>());
  if (value == "NaN") return std::numeric_limits<float>::quiet_NaN();
  if (value == "Infinity") return std::numeric_limits<float>::infinity();
  if (value == "-Infinity") return -std::numeric_limits<float>::infinity();
  throw std::runtime_error("the float \"" + key + "\" holds " + value.dump());
}

// Range-checks before narrowing: 2147483648 is one above the largest int and throws instead of
// wrapping. A fraction such as 2.5 is neither kind of integer, so fits stays false and it throws
// as well.
int DecodeInt(const Json& value, const std::string& key) {
  // The parser keeps non-negative integers unsigned, so the two kinds are checked apart.
  bool fits = false;
  if (value.is_number_unsigned()) {
    fits = value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max());
  } else if (value.is_number_integer()) {
    std::int64_t number = value.get<std::int64_t>();
    fits = number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max();
  }
  if (!fits) throw std::runtime_error("the integer \"" + key + "\" holds " + value.dump());
  return static_cast<int>(value.get<std::int64_t>());
}

Value DecodeEntry(const std::string& key, const Json& entry) {
  if (!entry.is_object() || !entry.contains("type") || !entry.contains("value")) {
    throw std::runtime_error("the entry \"" + key + "\" lacks a type or a value");
  }
  const Json& type = entry["type"];
  const Json& value = entry["value"];
  if (type == "string" && value.is_string()) return value.get<std::string>();
  if (type == "string") throw std::runtime_error("the string \"" + key + "\" holds " + value.dump());
  if (type == "float") return DecodeFloat(value, key);
  if (type == "int") return DecodeInt(value, key);
  throw std::runtime_error("the entry \"" + key + "\" has the unknown type " + type.dump());
}

std::map<std::string, Value, std::less<>> Decode(const std::string& text, const fs::path& path) {
  Json root = json::ParseJson(text, path.string());
  // The object check must come first, because value() throws on anything but an object. A missing
  // format reads as 0 and so never matches.
  if (!root.is_object() || root.value("format", 0) != kFormat || !root.contains("values") || !root["values"].is_object()) {
    throw std::runtime_error("not a preferences store of format " + std::to_string(kFormat));
  }
  std::map<std::string, Value, std::less<>> values;
  // One bad entry throws out of the loop, so the file is rejected whole and never loaded in part.
  for (const auto& [key, entry] : root["values"].items()) values.emplace(key, DecodeEntry(key, entry));
  return values;
}

std::string Encode(const std::map<std::string, Value, std::less<>>& values) {
  // Starts as an object and not as null, so that an empty store is written as {} and passes the
  // is_object check in Decode.
  Json entries = Json::object();
  for (const auto& [key, value] : values) {
    if (const auto* text = std::get_if<std::string>(&value)) {
      entries[key] = {{"type", "string"}, {"value", *text}};
    } else if (const auto* number = std::get_if<float>(&value)) {
      entries[key] = {{"type", "float"}, {"value", EncodeFloat(*number)}};
    } else {
      entries[key] = {{"type", "int"}, {"value", std::get<int>(value)}};
    }
  }
  Json root = {{"format", kFormat}, {"values", entries}};
  return root.dump(2) + "\n";
}

void Load(Store& store) {
  store.path = AppPaths::PersistentData() / "preferences.json";
  store.values.clear();
  // Set before the file is read, so a failed load is neither repeated nor reported again on the
  // next access.
  store.loaded = true;
  // The FileError handler has to stand before the one for std::exception, its base class, or a
  // missing file would be logged as corrupt.
  try {
    // The map is assigned only once Decode has succeeded; after an exception it is still the empty
    // one from above.
    store.values = Decode(files::ReadText(store.path), store.path);
  } catch (const files::FileError& error) {
    if (error.code() == std::errc::no_such_file_or_directory) return;  // the first run
    ConsoleLog::Warning("Preferences: ignoring unreadable preferences file until the next save replaces it: " + std::string(error.what()));
  } catch (const json::JsonShapeError& error) {
    ConsoleLog::Warning("Preferences: ignoring corrupt preferences file until the next save replaces it: " + std::string(error.what()));
  } catch (const std::exception& error) {
    ConsoleLog::Warning("Preferences: ignoring corrupt preferences file \"" + store.path.string() +
                        "\" until the next save replaces it: " + error.what());
  }
}

Store& Loaded() {
  Store& store = State();
  if (!store.loaded) Load(store);
  return store;
}

// Nothing is converted between types: get_if gives null unless the stored type is exactly T, so
// GetInt on a key that holds the float 0.5 returns the default.
template <typename T>
T Get(std::string_view key, T defaultValue) {
  const Store& store = Loaded();
  auto found = store.values.find(key);
  if (found == store.values.end()) return defaultValue;
  const T* value = std::get_if<T>(&found->second);
  return value != nullptr ? *value : defaultValue;
}

void Set(std::string_view key, Value value) {
  // Checked before the store is touched, so a rejected key changes nothing.
  RequireUtf8("key", key);
  Store& store = Loaded();
  auto found = store.values.find(key);
  if (found != store.values.end()) {
    found->second = std::move(value);
  } else {
    store.values.emplace(std::string(key), std::move(value));
  }
}

}  // namespace

std::string Preferences::GetString(std::string_view key, std::string_view defaultValue) {
  return Get<std::string>(key, std::string(defaultValue));
}

void Preferences::SetString(std::string_view key, std::string_view value) {
  // Set checks only the key, so the text has to be checked here.
  RequireUtf8("text of \"" + std::string(key) + "\"", value);
  Set(key, std::string(value));
}

float Preferences::GetFloat(std::string_view key, float defaultValue) { return Get<float>(key, defaultValue); }
void Preferences::SetFloat(std::string_view key, float value) { Set(key, value); }
int Preferences::GetInt(std::string_view key, int defaultValue) { return Get<int>(key, defaultValue); }
void Preferences::SetInt(std::string_view key, int value) { Set(key, value); }

bool Preferences::HasKey(std::string_view key) {
  // True for a value of any type, so a getter of another type may still return its default.
  const Store& store = Loaded();
  return store.values.find(key) != store.values.end();
}

void Preferences::DeleteKey(std::string_view key) {
  Store& store = Loaded();
  auto found = store.values.find(key);
  // Erases by iterator because map::erase takes no string_view key before C++23. An absent key is
  // left alone.
  if (found != store.values.end()) store.values.erase(found);
}

void Preferences::DeleteAll() { Loaded().values.clear(); }

Status Preferences::Save() {
  Store& store = Loaded();
  try {
    // WriteAtomically puts its temporary file in this folder, so the folder has to exist first.
    files::EnsureDirectory(store.path.parent_path());
    files::WriteAtomically(store.path, Encode(store.values));
    return Status::Ok();
  } catch (const files::FileError& error) {
    std::string message = "Preferences: cannot save the preferences: " + std::string(error.what());
    ConsoleLog::Error(message);
    return Status::Failure(message);
  }
}

// Goes through Loaded because the path is set only by Load; asking for it may therefore read the
// file.
fs::path Preferences::FilePath() { return Loaded().path; }

void Preferences::Reset() { State() = Store{}; }

}  // namespace tilehaven
