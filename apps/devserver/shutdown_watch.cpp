// Signal and standard-input watching.
#include "shutdown_watch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <iostream>

namespace tilehaven::devserver {

namespace {

// Calls one stop callback from two independent sources, a signal and the end of standard input.
// The signal wait runs once, while the read starts itself again until it fails, so the callback
// can run once for each source. The handlers hold a bare this and return on operation_aborted
// before touching it, which is what they receive once destruction has cancelled them.
bool InputIsPipeOrSocket() {
  struct stat info {};
  return ::fstat(STDIN_FILENO, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

}  // namespace

ShutdownWatch::ShutdownWatch(boost::asio::io_context& context, std::function<void()> stop)
    : signals_(context, SIGTERM, SIGINT), stop_(std::move(stop)) {
  WaitForSignal();
  if (!InputIsPipeOrSocket()) return;
  // The descriptor object closes what it is given, so it gets a duplicate and standard input
  // itself stays open.
  int input = ::dup(STDIN_FILENO);
  if (input < 0) {
    std::cerr << "tilehaven-devserver: cannot watch standard input; stop the server with SIGTERM\n";
    return;
  }
  input_.emplace(context, input);
  ReadInput();
}

void ShutdownWatch::WaitForSignal() {
  signals_.async_wait([this](boost::system::error_code error, int) {
    if (error == boost::asio::error::operation_aborted) return;
    stop_();
  });
}

void ShutdownWatch::ReadInput() {
  // Whatever arrives is ignored; only the end of the stream (or its failure) matters.
  input_->async_read_some(boost::asio::buffer(discard_), [this](boost::system::error_code error, std::size_t) {
    if (error == boost::asio::error::operation_aborted) return;
    if (error) return stop_();
    ReadInput();
  });
}

}  // namespace tilehaven::devserver
