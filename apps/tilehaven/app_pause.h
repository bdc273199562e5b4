// Sending the app to the background and back from outside, as a phone's home key would.
//
// Two ways, for a person and for a test: SIGTSTP (Ctrl-Z in a terminal) raises the pause at the
// end of the frame, then the process stops itself (SIGSTOP) until SIGCONT (`fg`, `kill -CONT`)
// and resumes on waking; `--pause-at FRAME:SECONDS` pauses at the end of frame FRAME, sleeps
// SECONDS of real time (no frames, no I/O, as in the background; under the virtual clock that
// time passes at once) and resumes.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

namespace tilehaven {
class Engine;
}

namespace tilehaven::cli {

struct PauseAt {
  std::uint64_t frame = 0;
  double seconds = 0;
};

// "FRAME:SECONDS", a frame above 0 and seconds of 0 or more; std::invalid_argument otherwise.
PauseAt ParsePauseAt(const std::string& text);

class AppPause {
 public:
  AppPause(Engine& engine, std::vector<PauseAt> plan);
  ~AppPause();
  AppPause(const AppPause&) = delete;
  AppPause& operator=(const AppPause&) = delete;

  // Called once at the end of every frame.
  void EndOfFrame();

 private:
  void Background(const char* why, double seconds);

  Engine& engine_;
  std::vector<PauseAt> plan_;
  struct sigaction previous_ {};
};

}  // namespace tilehaven::cli
