// The in-memory download handler.
#include "platform/web/download_handler_buffer.h"

#include <algorithm>

namespace tilehaven {
namespace {
// An announced length is only a hint: a hostile server must not make us reserve gigabytes.
constexpr std::uint64_t kLargestReservation = 16 * 1024 * 1024;
}  // namespace

bool DownloadHandlerBuffer::OnResponseStart(std::uint64_t contentLength) {
  body_.clear();
  body_.reserve(static_cast<std::size_t>(std::min(contentLength, kLargestReservation)));
  return true;
}

bool DownloadHandlerBuffer::OnData(const std::uint8_t* data, std::size_t length) {
  body_.append(reinterpret_cast<const char*>(data), length);
  return true;
}

}  // namespace tilehaven
