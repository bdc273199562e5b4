// The build settings of an app directory ("app.json"), with overrides from the command line.
//
// app.json is one JSON object; nested objects give dotted keys ("screen": {"width": 1280} is
// "screen.width"), which is also how `--set KEY=VALUE` names them. Only known keys are accepted,
// so a misspelt setting is an error and never silently ignored. Values are texts or numbers.
//
//   name           app name: the default data and cache folders are named after it
//   url            the account server's API base (AppConfig.url)            required
//   agreementHost  host of the agreement pages (AppConfig.agreementHost)    required
//   appVersion     AppConfig.app_version, default "1.0.0"
//   productName    the application's product name, default the app name
//   deviceId       the device identifier (bots and load tests give each instance its own)
//   screen.width, screen.height   the UI's screen size, default 1280x720
//   android.channel               the channel number the Android channel SDK stand-in answers
//   android.login_answer, android.pay_answer   the stand-in's canned login and payment results
//   debug_console_code            the debug console's entry code; without it there is no console
//   audio                         the sound output: auto (default), none or wav:FILE
//   resource_public_key           the resource signing key (44 base64 characters); with it, only
//                                 signed project descriptions are accepted from the server
//   websocket_ca_file             a PEM file of CAs game connections trust besides the system's
//   websocket_max_message_size    bytes; a larger incoming message closes with 1009 (16 MiB)
//   websocket_connect_timeout_ms  the most a game connection may take to open (10000)
//   max_description_bytes, max_version_file_bytes, max_account_answer_bytes
//                                 the most bytes taken from a server for a project description
//                                 (16 MiB), a version file (4096) and the version-check answer (1 MiB)
//   web_connect_timeout_ms        the most a web request may take to connect (10000)
//   web_low_speed_limit, web_low_speed_time   a web request moving fewer bytes per second than
//                                 the limit (1024) for that many seconds (30) on end times out
//   allow_resource_downgrade      1: a signed build also takes a description older than the
//                                 installed one (a rollback the publisher means); 0 (default)
//   archive_max_unlisted_size     bytes the entries of a project archive that its description
//                                 does not list may hold together (64 MiB)
//   download_concurrency          connections to a download server a list download uses at once (8)
//   lua.NAME                      the Lua program's own settings (ProgramSettings): any name
//                                 app.json declares under "lua"; `--set NAME=VALUE` changes one
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "platform/util/result.h"

class AppSettings {
 public:
  // Reads the file; fails naming the file and the offending key or value.
  static tilehaven::Result<AppSettings> FromFile(const std::filesystem::path& file);
  static tilehaven::Result<AppSettings> FromJson(std::string_view text, std::string_view source);

  // "KEY=VALUE"; fails for a malformed assignment or an unknown key.
  tilehaven::Status Override(std::string_view assignment);

  bool Has(std::string_view key) const { return values_.find(std::string(key)) != values_.end(); }
  std::string Text(std::string_view key, std::string_view fallback = {}) const;
  // Fails naming the key for a value that is not a whole number in the 32-bit range.
  tilehaven::Result<int> Integer(std::string_view key, int fallback) const;

  // Fails naming the first required key that is missing.
  tilehaven::Status CheckRequired() const;

  // The settings declared under "lua", by their names without the prefix.
  std::map<std::string, std::string> ProgramSettings() const;

  static bool IsKnownKey(std::string_view key);
  static constexpr std::string_view kProgramPrefix = "lua.";

 private:
  std::map<std::string, std::string> values_;
};
