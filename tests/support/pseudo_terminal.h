// A program run in a pseudo-terminal of its own, as a person's terminal would run it: the test
// sees every byte the program writes to the screen (standard output and error alike), types
// keys (Ctrl-C included: the terminal turns it into SIGINT), resizes the window and sends signals.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tilehaven::test {

class PseudoTerminal {
 public:
  // Starts `program` with `arguments` (argv[0] excluded) on a terminal of that size. Throws
  // std::runtime_error when it cannot be started.
  PseudoTerminal(const std::filesystem::path& program, const std::vector<std::string>& arguments, int columns, int rows);
  // Kills the program if it still runs, and reaps it.
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // Reads the screen's bytes until `ready(everything so far)` holds; false after `timeout`.
  bool WaitFor(const std::function<bool(const std::string&)>& ready, std::chrono::milliseconds timeout);
  bool WaitForText(std::string_view text, std::chrono::milliseconds timeout);
  // Everything written to the terminal so far.
  const std::string& output() const { return output_; }

  void Type(std::string_view keys);
  // Changes the window size; the program gets SIGWINCH, as from a terminal window.
  void Resize(int columns, int rows);
  void Signal(int signal);
  // Reads the rest of the output until the program ends; its exit code, or 128 + the signal
  // that ended it. Throws std::runtime_error after `timeout` (a guard against hangs).
  int Wait(std::chrono::milliseconds timeout);

 private:
  // Reads what is there within `wait`; false once the terminal has closed.
  bool ReadSome(std::chrono::milliseconds wait);

  pid_t pid_ = -1;
  int master_ = -1;
  bool closed_ = false;
  std::string output_;
};

}  // namespace tilehaven::test
