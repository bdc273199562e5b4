// The stable error texts of web requests: transport failures and HTTP statuses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/web/web_request.h"

namespace tilehaven::web_errors {

inline constexpr const char* kAborted = "Request aborted";
inline constexpr const char* kTimeout = "Request timeout";
inline constexpr const char* kRefused = "Download handler refused the data";
inline constexpr const char* kMalformedUrl = "Malformed URL";
inline constexpr const char* kUnsupportedProtocol = "Unsupported protocol";

// A libcurl result code as one of a small set of texts, and the kind of failure it is.
std::string TransportText(int curlCode);
WebRequestResult TransportResult(int curlCode);

// "The answer is longer than the 4096 bytes allowed for it": a body above a request's limit.
std::string BodyTooLargeText(std::uint64_t limit);

// "HTTP/1.1 404 Not Found": the standard reason phrase, else the server's, else "Unknown".
std::string HttpStatusText(long status, std::string_view serverReason);

}  // namespace tilehaven::web_errors
