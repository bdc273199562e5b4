// tilehaven-devserver: a local download and account server for development and tests.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <optional>

#include "http_session.h"
#include "listener.h"
#include "request_handler.h"
#include "server_options.h"
#include "shutdown_watch.h"
#include "tls_gateway.h"
#include "tls_identity.h"

namespace devserver = tilehaven::devserver;

namespace {

int Serve(const devserver::ServerOptions& options) {
  devserver::RequestHandler handler(options);
  boost::asio::io_context context(1);
  std::optional<boost::asio::ssl::context> tls;
  devserver::Listener::Serve serve = [&handler](boost::asio::ip::tcp::socket socket) {
    std::make_shared<devserver::HttpSession>(std::move(socket), handler)->Run();
  };
  if (options.tls_ca_file) {
    std::vector<std::string> hosts = options.tls_hosts.empty() ? devserver::DefaultTlsHosts() : options.tls_hosts;
    tls.emplace(devserver::MakeTlsServerContext(hosts, *options.tls_ca_file));
    serve = [&handler, &tls](boost::asio::ip::tcp::socket socket) {
      std::make_shared<devserver::TlsGateway>(std::move(socket), *tls, handler)->Run();
    };
  }
  auto listener = std::make_shared<devserver::Listener>(context, options.listen, std::move(serve));
  devserver::ShutdownWatch watch(context, [&] {
    listener->Stop();
    context.stop();
  });
  // Whoever started us learns the port from this line, so it must go out before any request.
  std::string scheme = options.tls_ca_file ? "https" : "http";
  std::printf("listening on %s\n", devserver::BaseUrl(options.listen.host, listener->port(), scheme).c_str());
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
