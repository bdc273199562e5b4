// What a request URL names: a local file (absolute path or file:// URL) or a network address.
#pragma once

#include <string>
#include <string_view>

namespace tilehaven {

enum class TargetKind { LocalFile, Network, Malformed, Unsupported };

struct RequestTarget {
  TargetKind kind = TargetKind::Malformed;
  std::string path;  // the decoded file path of a LocalFile
};

// Absolute paths are taken literally. A file:// URL must have an empty or "localhost" host; its
// path is percent-decoded and any query or fragment dropped. http and https go to the network;
// other schemes are Unsupported, and text with no scheme that is not an absolute path Malformed.
RequestTarget ClassifyRequestUrl(std::string_view url);

}  // namespace tilehaven
