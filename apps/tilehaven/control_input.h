// The control input of `tilehaven run --control FIFO_OR_-`: commands, one per line, read from a
// named pipe, a file or standard input ("-") without ever waiting, at the start of every frame.
//
// Commands (blank lines and lines starting with "#" are skipped):
//   native NAME PARAM          a call from the Android side (native_calls.h); PARAM is the rest
//                              of the line, possibly empty
//   console show [CODE]        shows the debug console, entering the code when it asks for one
//   console code CODE          enters the entry code
//   console hide
//   console set MEMBER VALUE   sets a property of the shown console (VALUE: the rest of the line)
//   console press MEMBER       presses a button of the shown console
//   quit [CODE]                ends the app as its own quit would (exit code 0 by default)
// A command that cannot be done is one line on standard error naming the line; the run goes on.
// A pipe's writer may come and go: lines are read whenever a writer has written some.
#pragma once

#include <memory>
#include <string>

namespace tilehaven {
class Engine;
}

namespace tilehaven::cli {

class ControlInput {
 public:
  // Opens the source at once; a path that cannot be opened throws std::runtime_error.
  ControlInput(Engine& engine, const std::string& source);
  ~ControlInput();
  ControlInput(const ControlInput&) = delete;
  ControlInput& operator=(const ControlInput&) = delete;

  // Runs one command line; returns the failure text, empty when done.
  static std::string Execute(const std::string& line);

 private:
  class Pump;
  std::unique_ptr<Pump> pump_;
};

}  // namespace tilehaven::cli
