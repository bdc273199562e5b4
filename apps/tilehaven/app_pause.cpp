// Application pause and resume driven by SIGTSTP or by --pause-at.
#include "app_pause.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "platform/engine.h"

namespace tilehaven::cli {
namespace {

// Pauses the engine between frames, either on SIGTSTP or at planned frame numbers. The signal
// handler only sets a flag, as little else is permitted inside one. EndOfFrame picks the flag up,
// then goes through the plan, and both ways lead to Background, which pauses the engine, stops or
// waits, and resumes it. The handler is installed for the lifetime of an AppPause, which puts the
// previous one back.
volatile std::sig_atomic_t stopRequested = 0;

void OnStop(int) { stopRequested = 1; }

}  // namespace

PauseAt ParsePauseAt(const std::string& text) {
  std::size_t colon = text.find(':');
  PauseAt pause;
  try {
    std::size_t used = 0;
    std::string frame = text.substr(0, colon);
    // stoull would accept a minus sign and wrap the number around, so a leading one is refused
    // beforehand.
    if (colon == std::string::npos || frame.empty() || frame[0] == '-') throw std::invalid_argument("no frame");
    pause.frame = std::stoull(frame, &used);
    if (used != frame.size() || pause.frame == 0) throw std::invalid_argument("bad frame");
    std::string seconds = text.substr(colon + 1);
    pause.seconds = std::stod(seconds, &used);
    // The negated comparison also refuses NaN, which stod can read.
    if (used != seconds.size() || !(pause.seconds >= 0)) throw std::invalid_argument("bad seconds");
  } catch (const std::exception&) {
    throw std::invalid_argument("--pause-at needs FRAME:SECONDS (a frame above 0, seconds of 0 or more), not \"" + text + "\"");
  }
  return pause;
}

AppPause::AppPause(Engine& engine, std::vector<PauseAt> plan) : engine_(engine), plan_(std::move(plan)) {
  stopRequested = 0;
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, &previous_);
}

AppPause::~AppPause() { sigaction(SIGTSTP, &previous_, nullptr); }

void AppPause::EndOfFrame() {
  if (stopRequested != 0) {
    // Cleared before the pause, so that a SIGTSTP arriving during it is kept for the next frame's
    // end.
    stopRequested = 0;
    // Negative seconds select the stop that lasts until SIGCONT.
    Background("SIGTSTP", -1);
  }
  std::uint64_t frame = engine_.time().frameCount;
  for (const PauseAt& pause : plan_) {
    if (pause.frame == frame) Background("--pause-at", pause.seconds);
  }
}

void AppPause::Background(const char* why, double seconds) {
  engine_.SetApplicationPaused(true);
  if (seconds < 0) {
    std::cerr << "tilehaven run: paused (" << why << "); continue with fg or SIGCONT" << std::endl;
    // SIGSTOP and not SIGTSTP: a stop signal to an orphaned process group would be discarded.
    kill(getpid(), SIGSTOP);
  } else {
    std::cerr << "tilehaven run: paused for " << seconds << " s (" << why << ")" << std::endl;
    // A virtual clock is not slept on: the time away passes at once.
    if (auto* virtualClock = dynamic_cast<VirtualClock*>(&engine_.clock())) {
      virtualClock->Advance(seconds);
    } else {
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
  }
  std::cerr << "tilehaven run: resumed" << std::endl;
  engine_.SetApplicationPaused(false);
}

}  // namespace tilehaven::cli
