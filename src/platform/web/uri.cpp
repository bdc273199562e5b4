// Uri over curl_url: one handle per parse, its parts copied out.
#include "platform/web/uri.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <new>
#include <stdexcept>

#include "platform/util/hex_digit.h"

namespace tilehaven {
namespace {

// Takes an address apart with libcurl's URL parser and copies the parts into the Uri's own
// strings, so no libcurl memory outlives a parse. Both constructors end in Parse(), which fills
// the fields or throws, and the accessors only read what it left there. A base address goes into
// the same handle first, which is how a relative one gets resolved. The escaping functions stand
// apart and touch no Uri state.
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// The part, or "" when the address has none.
std::string Part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  // libcurl reports an absent part as an error code, so that and a real failure both become an
  // empty string.
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return {};
  std::string copy(text);
  curl_free(text);
  return copy;
}

// libcurl knows no default port for schemes it does not speak (ws and wss in our build).
int DefaultPort(const std::string& scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

}  // namespace

Uri::Uri(std::string_view text) { Parse(text, nullptr); }

Uri::Uri(const Uri& base, std::string_view relative) { Parse(relative, &base.absolute_); }

void Uri::Parse(std::string_view text, const std::string* base) {
  UrlHandle url(curl_url());
  if (url == nullptr) throw std::bad_alloc();
  constexpr unsigned kFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE;
  std::string given(text);
  if (base != nullptr && curl_url_set(url.get(), CURLUPART_URL, base->c_str(), kFlags) != CURLUE_OK) {
    throw std::invalid_argument("Invalid URI: the base address cannot be parsed: " + *base);
  }
  if (given.empty() || curl_url_set(url.get(), CURLUPART_URL, given.c_str(), kFlags) != CURLUE_OK) {
    throw std::invalid_argument("Invalid URI: the format of the URI could not be determined: " + given);
  }
  absolute_ = Part(url.get(), CURLUPART_URL);
  scheme_ = Part(url.get(), CURLUPART_SCHEME);
  host_ = Part(url.get(), CURLUPART_HOST);
  path_ = Part(url.get(), CURLUPART_PATH);
  std::string query = Part(url.get(), CURLUPART_QUERY);
  // libcurl returns the query without its "?", so it is put back; a bare "?" leaves query_ empty.
  query_ = query.empty() ? "" : "?" + query;
  std::string fragment = Part(url.get(), CURLUPART_FRAGMENT);
  fragment_ = fragment.empty() ? "" : "#" + fragment;
  std::string user = Part(url.get(), CURLUPART_USER);
  std::string password = Part(url.get(), CURLUPART_PASSWORD);
  userInfo_ = password.empty() ? user : user + ":" + password;
  std::string port = Part(url.get(), CURLUPART_PORT);
  defaultPort_ = port.empty();
  // Needs scheme_ to be filled already, since an address without a port takes the scheme's
  // default.
  port_ = port.empty() ? DefaultPort(scheme_) : std::stoi(port);
}

std::vector<std::string> Uri::segments() const {
  std::vector<std::string> result;
  std::size_t at = 0;
  while (at < path_.size()) {
    // Each segment keeps its closing slash: "/a/b" is cut at 0, 1 and 3 into "/", "a/" and "b". An
    // empty path gives no segments.
    std::size_t slash = path_.find('/', at);
    std::size_t end = slash == std::string::npos ? path_.size() : slash + 1;
    result.push_back(path_.substr(at, end - at));
    at = end;
  }
  return result;
}

std::string Uri::EscapeDataString(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      escaped += static_cast<char>(c);
    } else {
      escaped += '%';
      escaped += kHex[c >> 4];
      escaped += kHex[c & 15];
    }
  }
  return escaped;
}

std::string Uri::UnescapeDataString(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a trailing "%4" is copied as it is. "%41" gives 4 *
    // 16 + 1 = 65, an 'A'. Decoded bytes are not scanned again: "%2541" becomes "%41".
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = HexDigitValue(text[i + 1]);
      int lo = HexDigitValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        plain += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    plain += text[i];
  }
  return plain;
}

bool Uri::IsWellFormed(std::string_view text) {
  try {
    Uri parsed(text);
    return !parsed.scheme().empty();
  } catch (const std::invalid_argument&) {
    return false;
  }
}

}  // namespace tilehaven
