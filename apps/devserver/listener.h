// Accepts connections on the loopback address and hands each to a session.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <memory>

#include "listen_address.h"

namespace tilehaven::devserver {

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  // Binds and listens at once, so that the port is known before Run; throws on failure.
  using Serve = std::function<void(boost::asio::ip::tcp::socket socket)>;
  Listener(boost::asio::io_context& context, const ListenAddress& address, Serve serve);

  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  void Run() { Accept(); }
  void Stop();

 private:
  void Accept();
  void OnAccept(boost::system::error_code error, boost::asio::ip::tcp::socket socket);

  boost::asio::io_context& context_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer retry_;
  Serve serve_;
};

}  // namespace tilehaven::devserver
