// The scriptable download handler's receive buffer.
#include "platform/web/download_handler_script.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tilehaven {

DownloadHandlerScript::DownloadHandlerScript(std::size_t receiveBufferSize) : capacity_(receiveBufferSize) {
  if (receiveBufferSize == 0) throw std::invalid_argument("DownloadHandlerScript: the receive buffer size must be above 0");
  buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(receiveBufferSize);  // written before read
}

bool DownloadHandlerScript::ReceiveData(const std::uint8_t*, std::size_t) { return true; }
void DownloadHandlerScript::ReceiveContentLength(std::uint64_t) {}
void DownloadHandlerScript::CompleteContent() {}
float DownloadHandlerScript::GetProgress() const { return 0.0f; }

bool DownloadHandlerScript::OnResponseStart(std::uint64_t contentLength) {
  ReceiveContentLength(contentLength);
  return true;
}

bool DownloadHandlerScript::OnData(const std::uint8_t* data, std::size_t length) {
  while (length > 0) {
    std::size_t take = std::min(length, capacity_ - used_);
    std::memcpy(buffer_.get() + used_, data, take);
    used_ += take;
    data += take;
    length -= take;
    if (used_ == capacity_ && !OnFlush()) return false;
  }
  return true;
}

bool DownloadHandlerScript::OnFlush() {
  if (used_ == 0) return true;
  std::size_t length = used_;
  used_ = 0;
  return ReceiveData(buffer_.get(), length);
}

bool DownloadHandlerScript::OnComplete() {
  if (!OnFlush()) return false;
  CompleteContent();
  return true;
}

}  // namespace tilehaven
