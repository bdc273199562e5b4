// The version-check request body.
#include "startup/CheckVersionReq.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "platform/services/preferences.h"
#include "startup/AppConfig.h"

CheckVersionReq CheckVersionReq::FromAppConfig() {
  CheckVersionReq request;
  request.u_id = ParseUserId(tilehaven::Preferences::GetString("current_u_id"));
  request.channel = AppConfig::channel;
  request.os = std::to_string(AppConfig::os_type);
  request.version = AppConfig::app_version;
  request.game_id = AppConfig::game_id;
  return request;
}

std::int64_t CheckVersionReq::ParseUserId(std::string_view text) {
  // Surrounding white space and a leading '+' are allowed, as integer parsing of stored texts allows.
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
  return value;
}

std::string CheckVersionReq::ToJson() const {
  nlohmann::ordered_json body;
  body["u_id"] = u_id;
  body["channel"] = channel;
  body["os"] = os;
  body["version"] = version;
  body["game_id"] = game_id;
  // Texts that are not UTF-8 (a bad setting) are sent with replacement characters, not refused.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
