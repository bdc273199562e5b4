// Maps libcurl's many result codes onto a few texts that callers can show and tests can match.
#include "platform/web/web_errors.h"

#include <curl/curl.h>

#include <utility>

namespace tilehaven::web_errors {
namespace {

// Turns the two ways a web request can fail, a libcurl result code or an HTTP status, into stable
// text and, for libcurl codes, a WebRequestResult. TransportText() and TransportResult() look a
// code up in the same table through Find(), so a listed code's text and kind come from one row.
// Each has its own fallback for codes that are not listed. HttpStatusText() works from a separate
// table of reason phrases. The functions share only constant tables and keep no state between
// calls.
struct TransportError {
  CURLcode code;
  const char* text;
  WebRequestResult result;
};

constexpr WebRequestResult kConnection = WebRequestResult::ConnectionError;
constexpr WebRequestResult kData = WebRequestResult::DataProcessingError;

// The kData rows are failures in handling the body: refused by the handler, not decodable, or too
// large. The others count as connection failures. Some codes share a text, such as the five that
// read "Unable to complete SSL connection", so the text alone does not tell which code arrived.
// Keep one row per code, because the first match wins.
constexpr TransportError kTransportErrors[] = {
    {CURLE_UNSUPPORTED_PROTOCOL, kUnsupportedProtocol, kConnection},
    {CURLE_URL_MALFORMAT, kMalformedUrl, kConnection},
    {CURLE_COULDNT_RESOLVE_PROXY, "Cannot resolve proxy", kConnection},
    {CURLE_COULDNT_RESOLVE_HOST, "Cannot resolve destination host", kConnection},
    {CURLE_COULDNT_CONNECT, "Cannot connect to destination host", kConnection},
    {CURLE_WEIRD_SERVER_REPLY, "Malformed response", kConnection},
    {CURLE_HTTP2, "HTTP/2 protocol error", kConnection},
    {CURLE_HTTP2_STREAM, "HTTP/2 protocol error", kConnection},
    {CURLE_PARTIAL_FILE, "Connection closed before all data was received", kConnection},
    {CURLE_WRITE_ERROR, kRefused, kData},
    {CURLE_READ_ERROR, "Failed to read the upload body", kConnection},
    {CURLE_OUT_OF_MEMORY, "Out of memory", kConnection},
    {CURLE_OPERATION_TIMEDOUT, kTimeout, kConnection},
    {CURLE_RANGE_ERROR, "Range request not supported by the server", kConnection},
    {CURLE_ABORTED_BY_CALLBACK, kAborted, kConnection},
    {CURLE_TOO_MANY_REDIRECTS, "Redirect limit exceeded", kConnection},
    {CURLE_GOT_NOTHING, "Received no data", kConnection},
    {CURLE_SEND_ERROR, "Failed to send data", kConnection},
    {CURLE_RECV_ERROR, "Failed to receive data", kConnection},
    {CURLE_SSL_CONNECT_ERROR, "Unable to complete SSL connection", kConnection},
    {CURLE_SSL_ENGINE_NOTFOUND, "Unable to complete SSL connection", kConnection},
    {CURLE_SSL_CIPHER, "Unable to complete SSL connection", kConnection},
    {CURLE_USE_SSL_FAILED, "Unable to complete SSL connection", kConnection},
    {CURLE_PEER_FAILED_VERIFICATION, "SSL certificate verification failed", kConnection},
    {CURLE_SSL_CACERT_BADFILE, "Cannot read the CA certificate bundle", kConnection},
    {CURLE_SSL_CERTPROBLEM, "Unable to complete SSL connection", kConnection},
    {CURLE_BAD_CONTENT_ENCODING, "Unrecognised content encoding", kData},
    {CURLE_FILESIZE_EXCEEDED, "Maximum file size exceeded", kData},
};

// Holds only statuses of 400 and above; any other status takes its phrase from the server.
constexpr std::pair<long, const char*> kReasons[] = {
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {507, "Insufficient Storage"},
    {511, "Network Authentication Required"},
};

// Returns a pointer into the constant table, valid for the whole run, or nullptr for an unlisted
// code. CURLE_OK is unlisted too, so callers have to deal with success themselves.
const TransportError* Find(int code) {
  for (const TransportError& error : kTransportErrors) {
    if (error.code == code) return &error;
  }
  return nullptr;
}

}  // namespace

std::string TransportText(int curlCode) {
  if (const TransportError* error = Find(curlCode)) return error->text;
  // Rare codes keep curl's own (stable) wording rather than a vague "unknown error".
  return std::string("Network error: ") + curl_easy_strerror(static_cast<CURLcode>(curlCode));
}

WebRequestResult TransportResult(int curlCode) {
  // Success has to be handled before the lookup: CURLE_OK has no row and would otherwise fall
  // through to ConnectionError.
  if (curlCode == CURLE_OK) return WebRequestResult::Success;
  if (const TransportError* error = Find(curlCode)) return error->result;
  return WebRequestResult::ConnectionError;
}

std::string HttpStatusText(long status, std::string_view serverReason) {
  std::string reason;
  // The table is searched first, so its phrase wins over the server's: 404 sent with "Nope" still
  // gives "HTTP/1.1 404 Not Found".
  for (const auto& [code, text] : kReasons) {
    if (code == status) reason = text;
  }
  // Reached with an empty reason only for unlisted statuses: 499 with no server phrase becomes
  // "HTTP/1.1 499 Unknown". The "HTTP/1.1" prefix is fixed text, whatever protocol version carried
  // the answer.
  if (reason.empty()) reason = serverReason.empty() ? "Unknown" : std::string(serverReason);
  return "HTTP/1.1 " + std::to_string(status) + " " + reason;
}

std::string BodyTooLargeText(std::uint64_t limit) {
  return "The answer is longer than the " + std::to_string(limit) + " bytes allowed for it";
}

}  // namespace tilehaven::web_errors
