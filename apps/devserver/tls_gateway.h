// One connection to the TLS listener: the TLS handshake, the upgrade request, then the game.
//
// Only game connections (wss) are served over TLS: a request that is not a WebSocket upgrade
// is answered 404 and the connection closed.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <memory>
#include <optional>

#include "request_handler.h"

namespace tilehaven::devserver {

class TlsGateway : public std::enable_shared_from_this<TlsGateway> {
 public:
  TlsGateway(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context& context, RequestHandler& handler);
  void Run();

 private:
  void OnHandshake(boost::beast::error_code error);
  void OnRead(boost::beast::error_code error, std::size_t);
  void Refuse(int status, const std::string& text);

  boost::beast::ssl_stream<boost::beast::tcp_stream> stream_;
  RequestHandler& handler_;
  boost::beast::flat_buffer buffer_;
  boost::beast::http::request<boost::beast::http::string_body> request_;
  std::optional<boost::beast::http::response<boost::beast::http::string_body>> refusal_;
};

}  // namespace tilehaven::devserver
