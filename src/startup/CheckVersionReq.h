// CheckVersionReq: the body of the app version check, as the account server expects it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct CheckVersionReq {
  std::int64_t u_id = 0;
  std::int64_t channel = 0;
  std::string os = "0";
  std::string version = "1.0.0";
  std::int64_t game_id = 2;

  // From AppConfig and the stored user ("current_u_id"; 0 when missing or not an integer).
  static CheckVersionReq FromAppConfig();
  // A stored user id as the request carries it: a 64-bit integer, or 0.
  static std::int64_t ParseUserId(std::string_view text);

  // Compact JSON, members in declaration order: {"u_id":0,"channel":0,"os":"0","version":"1.0.0","game_id":2}.
  std::string ToJson() const;
};
