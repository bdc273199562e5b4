// A wait for the next frame that ends earlier, in the task pass, once `object` is done: a loop
// that shows a request's figures once a frame while it runs still goes on in the frame the request
// ends in, instead of a frame later.
#pragma once

#include <cstdint>

#include "platform/engine.h"
#include "platform/wait_object.h"

namespace tilehaven {

class NextFrameOrDone final : public WaitObject {
 public:
  explicit NextFrameOrDone(const WaitObject& object) : object_(object), frame_(Time::frameCount()) {}
  bool keepWaiting() const override { return object_.keepWaiting() && Time::frameCount() == frame_; }

 private:
  const WaitObject& object_;
  std::uint64_t frame_;
};

}  // namespace tilehaven
