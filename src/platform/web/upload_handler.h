// Upload handlers: the body a web request sends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tilehaven {

class UploadHandler {
 public:
  virtual ~UploadHandler() = default;
  virtual const std::vector<std::uint8_t>& data() const = 0;
  // Sent as the Content-Type header unless the request sets one itself; empty sends none.
  const std::string& contentType() const { return contentType_; }
  void SetContentType(std::string contentType) { contentType_ = std::move(contentType); }
  virtual void Dispose() {}

 private:
  std::string contentType_;
};

// A body of raw bytes, sent as they are.
class UploadHandlerRaw final : public UploadHandler {
 public:
  explicit UploadHandlerRaw(std::vector<std::uint8_t> data) : data_(std::move(data)) {}
  explicit UploadHandlerRaw(std::string_view bytes) : data_(bytes.begin(), bytes.end()) {}
  const std::vector<std::uint8_t>& data() const override { return data_; }

 private:
  std::vector<std::uint8_t> data_;
};

}  // namespace tilehaven
