// Uri: an absolute address taken apart (libcurl's URL parser), resolving relative references
// against a base, and the escaping of data for use inside one.
//
// Any scheme parses; `port` is the scheme's default when the text names none and the scheme
// has one (http 80, https 443, ws 80, wss 443, ftp 21), else -1. `query` keeps its "?" and
// `fragment` its "#", as the language library writes them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tilehaven {

class Uri {
 public:
  // A text that is not an absolute address throws std::invalid_argument naming it.
  explicit Uri(std::string_view text);
  // `relative` resolved against `base` (an absolute `relative` stands alone).
  Uri(const Uri& base, std::string_view relative);

  const std::string& absoluteUri() const { return absolute_; }
  const std::string& scheme() const { return scheme_; }
  const std::string& host() const { return host_; }
  int port() const { return port_; }
  bool isDefaultPort() const { return defaultPort_; }
  const std::string& absolutePath() const { return path_; }
  const std::string& query() const { return query_; }
  const std::string& fragment() const { return fragment_; }
  const std::string& userInfo() const { return userInfo_; }
  std::string pathAndQuery() const { return path_ + query_; }
  // "/a/b/c" -> {"/", "a/", "b/", "c"}
  std::vector<std::string> segments() const;
  bool isFile() const { return scheme_ == "file"; }

  // Every byte but the unreserved ones (A-Z a-z 0-9 - . _ ~) as %XX.
  static std::string EscapeDataString(std::string_view text);
  // %XX sequences back to their bytes; a "%" without two hex digits stays.
  static std::string UnescapeDataString(std::string_view text);
  static bool IsWellFormed(std::string_view text);

 private:
  void Parse(std::string_view text, const std::string* base);

  std::string absolute_, scheme_, host_, path_, query_, fragment_, userInfo_;
  int port_ = -1;
  bool defaultPort_ = true;
};

}  // namespace tilehaven
