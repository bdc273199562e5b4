// The host exception a Lua error becomes when it comes back from a protected call.
#pragma once

#include <stdexcept>
#include <string>

namespace tilehaven::lua {

// what() is the message, a line break and the traceback, as the frame loop logs it.
class LuaError : public std::runtime_error {
 public:
  LuaError(std::string message, std::string traceback);
  const std::string& message() const { return message_; }
  const std::string& traceback() const { return traceback_; }

 private:
  std::string message_;
  std::string traceback_;
};

}  // namespace tilehaven::lua
