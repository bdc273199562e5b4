// Reading app.json and command-line overrides.
#include "startup/app_settings.h"

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>

#include "platform/services/file_system.h"
#include "platform/util/json_reader.h"

namespace {

// Keeps the settings as one flat map from dotted key to text. FromFile reads the text and passes
// it to FromJson, which parses it and lets Flatten fill the map; Override then replaces or adds
// single entries. Keys are checked on their way into the map, but number formats and required keys
// only when Integer or CheckRequired is called. Apply overrides before CheckRequired, since one of
// them may supply a required key that app.json lacks.
constexpr std::string_view kKnownKeys[] = {"name",
                                           "url",
                                           "agreementHost",
                                           "appVersion",
                                           "productName",
                                           "deviceId",
                                           "screen.width",
                                           "screen.height",
                                           "android.channel",
                                           "resource_public_key",
                                           "android.login_answer",
                                           "android.pay_answer",
                                           "debug_console_code",
                                           "audio",
                                           "websocket_ca_file",
                                           "websocket_max_message_size",
                                           "websocket_connect_timeout_ms",
                                           "max_description_bytes",
                                           "max_version_file_bytes",
                                           "max_account_answer_bytes",
                                           "web_connect_timeout_ms",
                                           "web_low_speed_limit",
                                           "web_low_speed_time",
                                           "allow_resource_downgrade",
                                           "archive_max_unlisted_size",
                                           "download_concurrency"};
// Checked for presence only, in this order, so an empty text passes and a missing "url" is
// reported before a missing "agreementHost".
constexpr std::array<std::string_view, 2> kRequiredKeys = {"url", "agreementHost"};

// Flattens nested objects into dotted keys; fails for arrays, booleans and null.
tilehaven::Status Flatten(const nlohmann::json& object, const std::string& prefix, std::string_view source,
                          std::map<std::string, std::string>& out) {
  for (const auto& [name, value] : object.items()) {
    // The empty prefix at the top level avoids a leading dot; one level down, "screen" and "width"
    // give "screen.width".
    std::string key = prefix.empty() ? name : prefix + "." + name;
    if (value.is_object()) {
      // Recursion comes before the key check because only leaves are settings: "screen" by itself
      // is not a known key.
      if (tilehaven::Status nested = Flatten(value, key, source, out); !nested) return nested;
      continue;
    }
    if (!AppSettings::IsKnownKey(key) && !key.starts_with(AppSettings::kProgramPrefix)) {
      return tilehaven::Status::Failure(std::string(source) + ": \"" + key + "\" is not a setting this shell knows");
    }
    if (value.is_string()) {
      out[key] = value.get<std::string>();
    } else if (value.is_number_integer()) {
      // Stored as decimal text, so 1280 becomes "1280" and Integer parses it back. A whole number
      // too large for an int is accepted here and refused there; 1.0 counts as a fraction and
      // fails below.
      out[key] = value.dump();
    } else {
      return tilehaven::Status::Failure(std::string(source) + ": \"" + key + "\" should be a text or a whole number, found " +
                                        value.dump());
    }
  }
  return tilehaven::Status::Ok();
}

}  // namespace

bool AppSettings::IsKnownKey(std::string_view key) {
  for (std::string_view known : kKnownKeys) {
    if (known == key) return true;
  }
  return false;
}

tilehaven::Result<AppSettings> AppSettings::FromFile(const std::filesystem::path& file) {
  std::string text;
  try {
    text = tilehaven::files::ReadText(file);
  } catch (const tilehaven::files::FileError& error) {
    // Turns the exception into a failed Result, so callers handle file and content errors alike.
    return tilehaven::Result<AppSettings>::Failure(error.what());
  }
  return FromJson(text, file.string());
}

tilehaven::Result<AppSettings> AppSettings::FromJson(std::string_view text, std::string_view source) {
  nlohmann::json root;
  try {
    root = tilehaven::json::ParseJson(text, source);
  } catch (const tilehaven::json::JsonShapeError& error) {
    return tilehaven::Result<AppSettings>::Failure(error.what());
  }
  if (!root.is_object()) return tilehaven::Result<AppSettings>::Failure(std::string(source) + ": should hold one JSON object");
  AppSettings settings;
  // Flatten may have stored some entries before it fails; they are dropped with the local object,
  // so no caller sees half-read settings.
  if (tilehaven::Status flat = Flatten(root, "", source, settings.values_); !flat) {
    return tilehaven::Result<AppSettings>::Failure(flat.error());
  }
  return settings;
}

tilehaven::Status AppSettings::Override(std::string_view assignment) {
  // Splits at the first "=", so "name=a=b" sets "name" to "a=b", and "name=" stores an empty text.
  std::size_t equals = assignment.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    return tilehaven::Status::Failure("--set \"" + std::string(assignment) + "\": expected KEY=VALUE");
  }
  std::string key(assignment.substr(0, equals));
  // The program's settings go by their plain names; only those app.json declares exist.
  if (!IsKnownKey(key) && Has(std::string(kProgramPrefix) + key)) key = std::string(kProgramPrefix) + key;
  // With "lua.volume" declared, plain "volume" has become "lua.volume" by now. A known key wins
  // over a program setting of the same name, which must then be written with its prefix.
  if (!IsKnownKey(key) && !(key.starts_with(kProgramPrefix) && Has(key))) {
    return tilehaven::Status::Failure("--set: \"" + key + "\" is not a setting this shell knows, nor one app.json declares under \"lua\"");
  }
  values_[key] = std::string(assignment.substr(equals + 1));
  return tilehaven::Status::Ok();
}

std::map<std::string, std::string> AppSettings::ProgramSettings() const {
  std::map<std::string, std::string> program;
  for (const auto& [key, value] : values_) {
    // Cuts off just the leading prefix, so "lua.sound.volume" is handed on as "sound.volume".
    if (key.starts_with(kProgramPrefix)) program[key.substr(kProgramPrefix.size())] = value;
  }
  return program;
}

// The fallback stands in for a missing key only; a setting stored as empty text is returned empty.
std::string AppSettings::Text(std::string_view key, std::string_view fallback) const {
  auto found = values_.find(std::string(key));
  return found == values_.end() ? std::string(fallback) : found->second;
}

tilehaven::Result<int> AppSettings::Integer(std::string_view key, int fallback) const {
  auto found = values_.find(std::string(key));
  if (found == values_.end()) return fallback;
  const std::string& text = found->second;
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "12px" yields 12 with `end` short of
  // the text's end and is refused. 3000000000 fails as out of range, and a leading space or plus
  // sign fails too.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return tilehaven::Result<int>::Failure("setting \"" + std::string(key) + "\" should be a whole number, found \"" + text + "\"");
  }
  return value;
}

tilehaven::Status AppSettings::CheckRequired() const {
  for (std::string_view key : kRequiredKeys) {
    if (!Has(key)) return tilehaven::Status::Failure("app.json has no \"" + std::string(key) + "\", which every app needs");
  }
  return tilehaven::Status::Ok();
}
