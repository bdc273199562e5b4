// The in-memory download handler: keeps the whole body, as bytes and as text.
#pragma once

#include <string>

#include "platform/web/download_handler.h"

namespace tilehaven {

class DownloadHandlerBuffer final : public DownloadHandler {
 public:
  // The body as received, without copying.
  const std::string& bytes() const { return body_; }

 protected:
  std::vector<std::uint8_t> GetData() const override { return {body_.begin(), body_.end()}; }
  std::string GetText() const override { return body_; }
  bool OnResponseStart(std::uint64_t contentLength) override;
  bool OnData(const std::uint8_t* data, std::size_t length) override;

 private:
  std::string body_;
};

}  // namespace tilehaven
