// The scriptable download handler: a base class whose subclasses receive the body in chunks.
//
// Received bytes are gathered in one receive buffer allocated at construction (1048576 bytes
// unless told otherwise) and handed to ReceiveData when the buffer is full, at each frame's I/O
// poll, and at the end of the body; so every chunk holds at least one byte and at most the
// buffer's size, chunks arrive in order, and no more than one buffer of the body is in memory.
// ReceiveContentLength comes first (the announced length, 0 if none), CompleteContent last, once
// the whole body was handed over. ReceiveData returning false aborts the request with an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/web/download_handler.h"

namespace tilehaven {

class DownloadHandlerScript : public DownloadHandler {
 public:
  static constexpr std::size_t kDefaultReceiveBufferSize = 1048576;

  explicit DownloadHandlerScript(std::size_t receiveBufferSize = kDefaultReceiveBufferSize);
  std::size_t receiveBufferSize() const { return capacity_; }
  std::optional<float> progress() const final { return GetProgress(); }

 protected:
  virtual bool ReceiveData(const std::uint8_t* data, std::size_t dataLength);
  virtual void ReceiveContentLength(std::uint64_t contentLength);
  virtual void CompleteContent();
  virtual float GetProgress() const;

 private:
  bool OnResponseStart(std::uint64_t contentLength) final;
  bool OnData(const std::uint8_t* data, std::size_t length) final;
  bool OnFlush() final;
  bool OnComplete() final;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

}  // namespace tilehaven
