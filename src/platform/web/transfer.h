// One running transfer of a web request; the transfer pump owns it.
#pragma once

#include <memory>

#include "platform/web/web_request.h"
#include "platform/web/web_request_impl.h"

namespace tilehaven {

class Transfer {
 public:
  explicit Transfer(WebRequest& request) : owner_(request.weak_from_this()), request_(&request.internals()) { request_->transfer = this; }
  virtual ~Transfer() { Detach(); }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // The request served, or nullptr once it completed or went away.
  WebRequest::Impl* request() const { return request_; }
  // Keeps the request alive while its handler runs, which may drop the last other reference.
  std::shared_ptr<WebRequest> Lock() const { return request_ != nullptr ? owner_.lock() : nullptr; }
  // Forgets the request; the pump discards the transfer at its next safe point.
  void Detach() {
    if (request_ != nullptr && request_->transfer == this) request_->transfer = nullptr;
    request_ = nullptr;
  }
  // Ends the request with this outcome and forgets it.
  void Complete(WebRequestResult transport, std::string error) {
    WebRequest::Impl* request = request_;
    Detach();
    if (request != nullptr) request->Complete(transport, std::move(error));
  }

 private:
  std::weak_ptr<WebRequest> owner_;
  WebRequest::Impl* request_;
};

}  // namespace tilehaven
