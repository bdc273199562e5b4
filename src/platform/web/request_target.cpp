// Telling local files from network addresses in request URLs.
#include "platform/web/request_target.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/util/hex_digit.h"

namespace tilehaven {
namespace {

std::string Lowercase(std::string_view text) {
  std::string result(text);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which
  // non-ASCII bytes have where char is signed.
  std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return std::tolower(c); });
  return result;
}

// A letter first, then letters, digits, "+", "-" or ".". A slash is not among them, so the colon
// in "dir/a:b" does not turn "dir/a" into a scheme.
bool IsSchemeText(std::string_view scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
  return std::all_of(scheme.begin(), scheme.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; });
}

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    // Both digits must be present: "a%2" fails, while "%20" at the very end passes (i = 0, size
    // 3). A "+" is left as it is.
    if (i + 2 >= text.size()) return std::nullopt;
    int high = HexDigitValue(text[i + 1]);
    int low = HexDigitValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return decoded;
}

RequestTarget FileUrl(std::string_view rest) {
  // rest follows "file:": "///path", "//localhost/path" or "/path".
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return {TargetKind::Malformed, {}};
    std::string host = Lowercase(rest.substr(0, slash));
    if (!host.empty() && host != "localhost") return {TargetKind::Malformed, {}};
    rest.remove_prefix(slash);
  }
  if (rest.empty() || rest.front() != '/') return {TargetKind::Malformed, {}};
  // Decoded only after the query and fragment were cut, so "%3F" and "%23" can still put "?" and
  // "#" into a file name.
  std::optional<std::string> path = PercentDecode(rest);
  // A decoded NUL would end the path early once it is passed to open() as a C string.
  if (!path || path->find('\0') != std::string::npos) return {TargetKind::Malformed, {}};
  return {TargetKind::LocalFile, *path};
}

}  // namespace

RequestTarget ClassifyRequestUrl(std::string_view url) {
  if (!url.empty() && url.front() == '/') return {TargetKind::LocalFile, std::string(url)};
  std::size_t colon = url.find(':');
  // Text before the first colon decides: "dir/a:b" is Malformed, but "c:/x" has the valid scheme
  // "c" and ends as Unsupported.
  if (colon == std::string_view::npos || !IsSchemeText(url.substr(0, colon))) return {TargetKind::Malformed, {}};
  std::string scheme = Lowercase(url.substr(0, colon));
  if (scheme == "file") return FileUrl(url.substr(colon + 1));
  if (scheme == "http" || scheme == "https") return {TargetKind::Network, {}};
  return {TargetKind::Unsupported, {}};
}

}  // namespace tilehaven
