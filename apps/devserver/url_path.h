// Turning a request target into a decoded URL path and into path segments below the served root.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tilehaven::devserver {

// "%41" decoded to "A"; empty for a broken escape or an encoded NUL byte.
std::optional<std::string> PercentDecode(std::string_view text);

// The percent-decoded path of an origin-form target ("/a%20b/c.txt?x=1" gives "/a b/c.txt").
// Empty when the target does not start with "/", has a broken escape, or decodes to a NUL byte.
std::optional<std::string> DecodeTargetPath(std::string_view target);

// The segments of a decoded path, "." and empty segments dropped. Empty when any segment is
// "..": such paths are refused outright rather than resolved, so nothing climbs above the root.
std::optional<std::vector<std::string>> SafeSegments(std::string_view decoded_path);

// The query of a target as decoded name/value pairs in order ("?a=1&b" gives a=1, b=""); empty
// when an escape is broken.
using QueryParameters = std::vector<std::pair<std::string, std::string>>;
std::optional<QueryParameters> DecodeQuery(std::string_view target);

}  // namespace tilehaven::devserver
