// Work that uses the time the frame loop waits for its next frame.
//
// While it lives and `ready()` holds, the loop's wait between frames runs `step(deadline)` with
// the deadline a little before the next frame is due, on the frame thread, as it services I/O
// pumps: the step must bound itself by the deadline and touch nothing a frame's code reads
// mid-frame (no scene objects, no scripts; a value the next frame looks at is fine). Under a
// manual clock the loop never waits, and nothing runs.
#pragma once

#include <chrono>
#include <functional>

#include "platform/io_pump.h"

namespace tilehaven {

class IdleWork : public IoPump {
 public:
  using Deadline = std::chrono::steady_clock::time_point;
  IdleWork(std::function<bool()> ready, std::function<void(Deadline)> step);
  ~IdleWork() override;
  IdleWork(const IdleWork&) = delete;
  IdleWork& operator=(const IdleWork&) = delete;

  void Poll() override {}
  bool busy() const override { return ready_(); }
  void WaitFor(std::chrono::nanoseconds timeout) override;

 private:
  std::function<bool()> ready_;
  std::function<void(Deadline)> step_;
};

}  // namespace tilehaven
