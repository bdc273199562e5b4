// Starting a request from inside another request's FrameTask, where misuse must not escape.
//
// Façade entries throw for misuse (no version query registered, a profile without a URL). A
// request that calls one from its FrameTask still has to complete with an error text, so it
// starts the inner request through StartOrExplain and reports the reason itself.
#pragma once

#include <exception>
#include <memory>
#include <string>

namespace OrvoABManager {

// The request `start` returns, or none with the exception's message in `why`.
template <class Start>
auto StartOrExplain(Start&& start, std::string& why) -> decltype(start()) {
  try {
    return start();
  } catch (const std::exception& error) {
    why = error.what();
    return nullptr;
  }
}

}  // namespace OrvoABManager
