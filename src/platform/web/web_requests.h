// Process-wide settings of web requests, the one blocking request, and transfer figures.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/web/web_request.h"

namespace tilehaven {

struct HeadResponse {
  WebRequestResult result = WebRequestResult::InProgress;
  long responseCode = 0;
  std::int64_t contentLength = -1;  // -1 when the answer announced none
  std::string error;                // empty on success, as WebRequest::error()
};

// When a transfer gives up: it could not connect within `connectTimeout`, or it moved fewer than
// `lowSpeedBytesPerSecond` bytes per second for `lowSpeedTime` on end (which also covers a server
// that never sends its first byte). Both end the request with the time-out error.
struct TransferLimits {
  std::chrono::milliseconds connectTimeout{10000};
  long lowSpeedBytesPerSecond = 1024;
  std::chrono::seconds lowSpeedTime{30};
};

class WebRequests {
 public:
  // Applies to transfers started later; the process reset restores the defaults. Throws
  // std::invalid_argument for a limit that is not above zero.
  static void SetTransferLimits(const TransferLimits& limits);
  static const TransferLimits& transferLimits();

  // Certificates TLS peers are verified against. Empty (the default) means the environment
  // variable TILEHAVEN_CA_BUNDLE if set, else the system's store. Applies to requests sent later.
  static void SetCaBundle(std::string path);
  static std::string caBundle();

  // A HEAD request that blocks the frame until it is answered or `timeout` (above zero) passed.
  // It is the one blocking call the shell makes; other transfers keep running meanwhile, and
  // their completions still come in the next frame's I/O poll. Must not be called from inside
  // a download handler (throws std::logic_error), nor with a zero timeout.
  static HeadResponse Head(const std::string& url, std::chrono::milliseconds timeout);

  // Requests sent and not yet completed.
  static std::size_t activeCount();
  // New connections opened so far; a request over a reused connection adds none.
  static std::uint64_t connectionsOpened();
};

}  // namespace tilehaven
