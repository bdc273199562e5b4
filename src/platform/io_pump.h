// I/O services the frame loop drives: polled every frame and serviced while it waits.
#pragma once

#include <chrono>

namespace tilehaven {

class IoPump {
 public:
  virtual ~IoPump() = default;
  // Handles whatever is ready now without blocking; callbacks run on the frame thread.
  virtual void Poll() = 0;
  // True while transfers or sockets are in flight, so waiting should service them.
  virtual bool busy() const = 0;
  // Blocks for at most `timeout`, handling I/O as it becomes ready; may return once something
  // arrived for the next Poll to hand over.
  virtual void WaitFor(std::chrono::nanoseconds timeout) = 0;
  // True while it holds what arrived and the next Poll hands over.
  virtual bool hasArrivals() const { return false; }
};

}  // namespace tilehaven
