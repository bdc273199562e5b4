// Percent-decoding and segment checks of request paths.
#include "url_path.h"

namespace tilehaven::devserver {
namespace {

// Gives -1 for anything but a hex digit, so PercentDecode can tell a broken escape from the digit
// 0.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text: "%4" has size 2, so 0 + 2 >= 2 refuses it, while
      // "%41" has size 3 and passes.
      if (i + 2 >= text.size()) return std::nullopt;
      int high = HexValue(text[i + 1]);
      int low = HexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      // "%2F" gives 2 * 16 + 15 = 47, which is '/'. The result is not scanned again, so "%2541"
      // becomes "%41" and not "A".
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    // Tested after decoding, so a raw NUL is refused as well as "%00".
    if (c == '\0') return std::nullopt;
    decoded.push_back(c);
  }
  return decoded;
}

std::optional<std::string> DecodeTargetPath(std::string_view target) {
  // The query is cut off before decoding, so an encoded "%3F" stays part of the path.
  target = target.substr(0, target.find('?'));
  if (target.empty() || target.front() != '/') return std::nullopt;
  return PercentDecode(target);
}

std::optional<QueryParameters> DecodeQuery(std::string_view target) {
  QueryParameters parameters;
  std::size_t question = target.find('?');
  if (question == std::string_view::npos) return parameters;
  std::string_view query = target.substr(question + 1);
  while (!query.empty()) {
    std::size_t end = query.find('&');
    std::string_view pair = query.substr(0, end);
    // Moves on before the empty-pair check; otherwise the `continue` for "a=1&&b=2" would loop
    // forever.
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    if (pair.empty()) continue;
    std::size_t equals = pair.find('=');
    // Split at the first '=' and only then decoded: "a=b%26c=d" gives the name "a" and the value
    // "b&c=d".
    std::optional<std::string> name = PercentDecode(pair.substr(0, equals));
    std::optional<std::string> value = PercentDecode(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
    if (!name || !value) return std::nullopt;
    parameters.emplace_back(std::move(*name), std::move(*value));
  }
  return parameters;
}

std::optional<std::vector<std::string>> SafeSegments(std::string_view decoded_path) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= decoded_path.size()) {
    std::size_t end = decoded_path.find('/', start);
    if (end == std::string_view::npos) end = decoded_path.size();
    std::string_view segment = decoded_path.substr(start, end - start);
    // Compares whole segments of text that must already be decoded; "%2e%2e" would pass here as an
    // ordinary name.
    if (segment == "..") return std::nullopt;
    if (!segment.empty() && segment != ".") segments.emplace_back(segment);
    start = end + 1;
  }
  return segments;
}

}  // namespace tilehaven::devserver
