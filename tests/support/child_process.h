// A program started by a test, with piped standard streams; stopped and reaped when it dies.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tilehaven::test {

class ChildProcess {
 public:
  struct Streams {
    bool pipe_input = true;   // otherwise standard input is /dev/null
    bool pipe_output = true;  // otherwise standard output goes where standard error goes
  };

  // Starts `program` with `arguments` (argv[0] excluded). Standard error is kept in memory, so a
  // chatty child never blocks on a full pipe. The child gets SIGTERM when the test process dies.
  // Throws std::runtime_error when the program cannot be started.
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments, Streams streams);
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments)
      : ChildProcess(program, arguments, Streams{}) {}
  // Closes standard input, then stops the child as Stop does.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // The next line of standard output without its line break; empty at the end of the output.
  // Throws std::runtime_error when no full line arrives within `timeout`.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);

  // Writes all of `bytes` to the child's standard input (piped); throws std::runtime_error when
  // the pipe is closed.
  void WriteInput(const std::string& bytes);
  void CloseInput();
  bool Running();
  // The exit code, or 128 + the signal number when a signal ended the child. Throws
  // std::runtime_error when it is still running after `timeout` (a guard against hangs).
  int Wait(std::chrono::milliseconds timeout);
  // Sends `signal` and waits; after a bounded wait the child is killed. Returns as Wait does.
  int Stop(int signal = SIGTERM);

  // Everything the child wrote to standard error so far.
  std::string ErrorOutput() const;

 private:
  bool Reap(bool block);

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int errors_ = -1;
  std::string pending_output_;
  std::optional<int> exit_code_;
};

}  // namespace tilehaven::test
