// Absolute http and https addresses: checking them and putting them in their normal form.
//
// The normal form: surrounding white space dropped, scheme and host in lower case, the default
// port (80, 443) removed, backslashes in the path read as slashes, "." and ".." segments
// resolved, an empty path written "/", and every byte that may not stand in a URL (space,
// quotes, angle brackets, non-ASCII bytes, a stray "%") percent-encoded with upper-case hex.
// Reserved characters (";", "$", "(", ")", "&", "=", ...) are kept: they carry meaning.
// Non-ASCII host names are kept as they are.
#pragma once

#include <string>
#include <string_view>

namespace tilehaven {

struct NormalisedUrl {
  std::string url;     // the normal form, when the text is an absolute http or https address
  std::string reason;  // otherwise why not, e.g. "not an absolute address"
  bool ok() const { return reason.empty(); }
};

NormalisedUrl NormaliseHttpUrl(std::string_view text);

}  // namespace tilehaven
