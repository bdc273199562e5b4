// tilehaven-devserver: a local download and account server for development and tests.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "listener.h"
#include "request_handler.h"
#include "server_options.h"
#include "shutdown_watch.h"

namespace devserver = tilehaven::devserver;

namespace {

int Serve(const devserver::ServerOptions& options) {
  devserver::RequestHandler handler(options);
  boost::asio::io_context context(1);
  auto listener = std::make_shared<devserver::Listener>(context, options.listen, handler);
  devserver::ShutdownWatch watch(context, [&] {
    listener->Stop();
    context.stop();
  });
  // Whoever started us learns the port from this line, so it must go out before any request.
  std::printf("listening on %s\n", devserver::BaseUrl(options.listen.host, listener->port()).c_str());
  std::fflush(stdout);
  listener->Run();
  context.run();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A client that goes away mid-reply must not kill the server; the write reports EPIPE instead.
  std::signal(SIGPIPE, SIG_IGN);
  devserver::ServerOptions options;
  try {
    options = devserver::ParseServerOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const devserver::OptionError& error) {
    std::cerr << "tilehaven-devserver: " << error.what() << " (see --help)\n";
    return 2;
  }
  if (options.help) {
    std::cout << devserver::UsageText();
    return 0;
  }
  try {
    return Serve(options);
  } catch (const std::exception& error) {
    std::cerr << "tilehaven-devserver: " << error.what() << '\n';
    return 1;
  }
}
