// The base of everything a FrameTask can wait on: it waits while keepWaiting() is true.
#pragma once

namespace tilehaven {

class WaitObject {
 public:
  virtual ~WaitObject() = default;
  virtual bool keepWaiting() const = 0;
};

}  // namespace tilehaven
