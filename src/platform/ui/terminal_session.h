// A terminal taken over by the terminal presenter, and given back on every way out.
//
// Taking over: keys are read one by one without echo (non-canonical mode with no minimum, so a
// read never waits; signals such as Ctrl-C still work), the alternate screen is used and the
// cursor hidden. O_NONBLOCK is not set: on a terminal, standard input and output usually share
// one open file, and a non-blocking output would lose screen updates.
//
// Giving back happens when the session ends, at process exit, and on SIGINT, SIGTERM, SIGHUP
// and SIGQUIT. The terminal is given back last: nothing is written to it afterwards. A signal
// the program handles itself (as the shell's run does, to end its frame loop in order) is passed
// on to that handler, and the terminal is given back when the session ends after the last frame.
// A signal that would end the process gives the terminal back at once, puts the signal's
// previous disposition back and raises it again, so the process ends as it would have. A signal
// that was ignored when the session began is left alone. User notices are held back while the
// session runs and written after the terminal was given back. One session at a time: a second
// one is misuse.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace tilehaven {

class TerminalSession {
 public:
  TerminalSession(int inputFd, int outputFd);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Whatever bytes were typed since the last call, without waiting.
  std::string ReadAvailable();
  void Write(std::string_view bytes);
  // Columns and rows; 80x24 when the output is not a terminal.
  std::pair<int, int> Size() const;
  // Gives the terminal back now; the destructor does it too. Idempotent.
  void Restore();

 private:
  int inputFd_;
  int outputFd_;
  bool restored_ = false;
  bool writeFailed_ = false;
};

}  // namespace tilehaven
