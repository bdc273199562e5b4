// AppConfig: the app-wide settings the start-up sequence reads and fills, and Lua reads after.
//
// `url` (the account server's API base) and `agreementHost` (the web host of the agreement
// pages) are settings of the build: the shell fills them from the app's build settings before
// the entry scene starts. The version check fills `current_res_version`; on Android the channel
// SDK fills `channel`. Nothing makes instances; the process reset restores the defaults.
#pragma once

#include <cstdint>
#include <string>

class AppConfig {
 public:
  static std::int32_t channel;  // an AppChannel number; sent in the version check
  static constexpr std::int32_t game_id = 2;
  static std::int32_t os_type;             // sent as decimal text; only Lua changes it
  static std::string current_res_version;  // the version check's `tag`, for every project
  static std::string app_version;          // "1.0.0"
  static std::string url;                  // account server API base, e.g. "https://accounts.example/v1"
  static std::string version;              // "2"; for the Lua side only
  static std::string agreementHost;        // host (and port) of the agreement pages, over http

  // The platform's unique device identifier followed by "sd11".
  static std::string deviceId();

  static void Reset();
};
