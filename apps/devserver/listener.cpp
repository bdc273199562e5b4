// The accept loop.
#include "listener.h"

#include <chrono>
#include <iostream>
#include <stdexcept>

namespace tilehaven::devserver {
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

Listener::Listener(asio::io_context& context, const ListenAddress& address, Serve serve)
    : context_(context), acceptor_(context), retry_(context), serve_(std::move(serve)) {
  tcp::endpoint endpoint(asio::ip::make_address(address.host), address.port);
  boost::system::error_code error;
  acceptor_.open(endpoint.protocol(), error);
  if (!error) acceptor_.set_option(asio::socket_base::reuse_address(true), error);
  if (!error) acceptor_.bind(endpoint, error);
  if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
  if (error) {
    throw std::runtime_error("cannot listen on " + BaseUrl(address.host, address.port) + ": " + error.message());
  }
}

void Listener::Stop() {
  boost::system::error_code ignored;  // closing an acceptor that is already closed is harmless
  acceptor_.close(ignored);
  retry_.cancel();
}

void Listener::Accept() {
  acceptor_.async_accept(context_, [self = shared_from_this()](boost::system::error_code error, tcp::socket socket) {
    self->OnAccept(error, std::move(socket));
  });
}

void Listener::OnAccept(boost::system::error_code error, tcp::socket socket) {
  if (error == asio::error::operation_aborted) return;  // Stop closed the acceptor
  if (error) {
    // A failure such as running out of descriptors lasts a while: retrying at once would spin.
    std::cerr << "tilehaven-devserver: accepting a connection failed: " << error.message() << '\n';
    retry_.expires_after(std::chrono::milliseconds(100));
    retry_.async_wait([self = shared_from_this()](boost::system::error_code waited) {
      if (!waited && self->acceptor_.is_open()) self->Accept();
    });
    return;
  }
  // Headers and body go out in separate writes; without this, Nagle meets delayed ACKs and
  // every response on a reused connection waits some 40 ms.
  boost::system::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  serve_(std::move(socket));
  Accept();
}

}  // namespace tilehaven::devserver
