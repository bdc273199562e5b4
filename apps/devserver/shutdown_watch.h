// Stops the server on SIGTERM or SIGINT, and when standard input is closed.
#pragma once

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/signal_set.hpp>
#include <functional>
#include <optional>

namespace tilehaven::devserver {

// Standard input is watched only when it is a pipe or a socket: that is how a test process
// holds the server, and its end closes when the test process dies. A terminal is left alone
// (reading it from the background would stop the process), and so is /dev/null.
class ShutdownWatch {
 public:
  ShutdownWatch(boost::asio::io_context& context, std::function<void()> stop);

 private:
  void WaitForSignal();
  void ReadInput();

  boost::asio::signal_set signals_;
  std::optional<boost::asio::posix::stream_descriptor> input_;
  std::array<char, 256> discard_{};
  std::function<void()> stop_;
};

}  // namespace tilehaven::devserver
