// Parsing and normalising absolute http and https addresses (RFC 3986 syntax).
#include "platform/web/http_url.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace tilehaven {
namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n\f\v";
constexpr std::string_view kSubDelimiters = "!$&'()*+,;=";

struct Parts {
  std::string scheme;
  std::string_view authority;
  std::string_view path;
  std::string_view query;     // with its "?", or empty
  std::string_view fragment;  // with its "#", or empty
};

bool IsUnreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool IsSubDelimiter(char c) { return kSubDelimiters.find(c) != std::string_view::npos; }
bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

std::string Lowercase(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return std::tolower(c); });
  return result;
}

void AppendEscape(std::string& out, unsigned char byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  out += '%';
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0f];
}

// Percent-encodes what may not stand in this component; `extra` lists what may, beyond
// unreserved characters and sub-delimiters.
std::string Encode(std::string_view text, std::string_view extra) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '%' && i + 2 < text.size() && IsHex(text[i + 1]) && IsHex(text[i + 2])) {
      out += '%';
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 2])));
      i += 2;
    } else if (c < 0x80 &&
               (IsUnreserved(c) || IsSubDelimiter(static_cast<char>(c)) || extra.find(static_cast<char>(c)) != std::string_view::npos)) {
      out += static_cast<char>(c);
    } else {
      AppendEscape(out, c);
    }
  }
  return out;
}

// RFC 3986 section 5.2.4, on a path that starts with "/".
std::string RemoveDotSegments(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = std::min(path.find('/', start), path.size());
    std::string_view segment = path.substr(start, end - start);
    bool last = end == path.size();
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (segment == ".") {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string out;
  for (std::string_view segment : segments) {
    out += '/';
    out += segment;
  }
  return out.empty() ? "/" : out;
}

bool SplitScheme(std::string_view& text, Parts& parts, std::string& reason) {
  std::size_t colon = text.find(':');
  std::string_view scheme = colon == std::string_view::npos ? std::string_view() : text.substr(0, colon);
  bool schemeText = !scheme.empty() && std::isalpha(static_cast<unsigned char>(scheme.front())) &&
                    std::all_of(scheme.begin(), scheme.end(),
                                [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; });
  if (!schemeText) {
    reason = "not an absolute address";
    return false;
  }
  parts.scheme = Lowercase(scheme);
  if (parts.scheme != "http" && parts.scheme != "https") {
    reason = "not an http or https address";
    return false;
  }
  text.remove_prefix(colon + 1);
  if (text.substr(0, 2) != "//") {
    reason = "not an absolute address";
    return false;
  }
  text.remove_prefix(2);
  return true;
}

Parts Split(std::string_view text, std::string& reason) {
  Parts parts;
  if (!SplitScheme(text, parts, reason)) return parts;
  std::size_t authorityEnd = std::min(text.find_first_of("/\\?#"), text.size());
  parts.authority = text.substr(0, authorityEnd);
  text.remove_prefix(authorityEnd);
  std::size_t fragment = std::min(text.find('#'), text.size());
  parts.fragment = text.substr(fragment);
  text = text.substr(0, fragment);
  std::size_t query = std::min(text.find('?'), text.size());
  parts.query = text.substr(query);
  parts.path = text.substr(0, query);
  return parts;
}

bool ValidHost(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    std::string_view inside = host.substr(1, host.size() - 2);
    return !inside.empty() && std::all_of(inside.begin(), inside.end(), [](char c) { return IsHex(c) || c == ':' || c == '.'; });
  }
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    unsigned char byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || IsUnreserved(byte);
  });
}

// "user@host:port" -> its normal form; empty with `reason` set when it is not valid.
std::string NormaliseAuthority(std::string_view authority, const std::string& scheme, std::string& reason) {
  std::string out;
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    out = Encode(authority.substr(0, at), ":") + "@";
    authority.remove_prefix(at + 1);
  }
  std::size_t portStart = authority.rfind(':');
  if (portStart != std::string_view::npos && authority.find(']', portStart) != std::string_view::npos) portStart = std::string_view::npos;
  std::string_view host = authority.substr(0, portStart);
  std::string_view port = portStart == std::string_view::npos ? std::string_view() : authority.substr(portStart + 1);
  if (host.empty()) {
    reason = "no host name";
    return {};
  }
  if (!ValidHost(host)) {
    reason = "invalid host name";
    return {};
  }
  out += Lowercase(host);
  if (port.empty()) return out;
  unsigned number = 0;
  auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (error != std::errc() || end != port.data() + port.size() || number > 65535) {
    reason = "invalid port";
    return {};
  }
  bool defaultPort = (scheme == "http" && number == 80) || (scheme == "https" && number == 443);
  if (!defaultPort) out += ":" + std::to_string(number);
  return out;
}

}  // namespace

NormalisedUrl NormaliseHttpUrl(std::string_view text) {
  std::size_t first = text.find_first_not_of(kWhiteSpace);
  text = first == std::string_view::npos ? std::string_view() : text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
  NormalisedUrl result;
  Parts parts = Split(text, result.reason);
  if (!result.ok()) return result;
  std::string authority = NormaliseAuthority(parts.authority, parts.scheme, result.reason);
  if (!result.ok()) return result;
  std::string path(parts.path);
  std::replace(path.begin(), path.end(), '\\', '/');
  result.url = parts.scheme + "://" + authority + Encode(RemoveDotSegments(path.empty() ? "/" : path), ":@/");
  if (!parts.query.empty()) result.url += "?" + Encode(parts.query.substr(1), ":@/?");
  if (!parts.fragment.empty()) result.url += "#" + Encode(parts.fragment.substr(1), ":@/?");
  return result;
}

}  // namespace tilehaven
