// Idle work as an I/O pump of the engine.
#include "platform/idle_work.h"

#include <thread>

#include "platform/engine.h"

namespace tilehaven {
namespace {

// A step may overrun its deadline by one unit of its work (a chunk of about a millisecond).
constexpr std::chrono::microseconds kMargin{1500};

}  // namespace

IdleWork::IdleWork(std::function<bool()> ready, std::function<void(Deadline)> step) : ready_(std::move(ready)), step_(std::move(step)) {
  Engine::Current().AddIoPump(*this);
}

IdleWork::~IdleWork() {
  if (Engine::exists()) Engine::Current().RemoveIoPump(*this);
}

void IdleWork::WaitFor(std::chrono::nanoseconds timeout) {
  if (timeout <= kMargin) {
    std::this_thread::sleep_for(timeout);
    return;
  }
  step_(std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout - kMargin));
}

}  // namespace tilehaven
