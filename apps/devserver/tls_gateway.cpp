// The TLS listener's connections.
#include "tls_gateway.h"

#include <chrono>
#include <iostream>

#include "beast_request.h"
#include "game_session.h"

namespace tilehaven::devserver {
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// Carries one accepted socket through a chain of asynchronous steps: handshake, one request, then
// either a game session or a refusal. Each pending step holds a shared_ptr to the gateway, so the
// object lives while a step is outstanding and goes away once a handler returns without starting
// another. It must therefore be owned by a shared_ptr before Run is called.
constexpr auto handshake_timeout = std::chrono::seconds(30);

}  // namespace

TlsGateway::TlsGateway(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context& context, RequestHandler& handler)
    : stream_(beast::tcp_stream(std::move(socket)), context), handler_(handler) {}

void TlsGateway::Run() {
  // The deadline is not renewed after the handshake, so reading the request shares the same 30
  // seconds.
  beast::get_lowest_layer(stream_).expires_after(handshake_timeout);
  stream_.async_handshake(boost::asio::ssl::stream_base::server, beast::bind_front_handler(&TlsGateway::OnHandshake, shared_from_this()));
}

void TlsGateway::OnHandshake(beast::error_code error) {
  // A client that refuses our certificate ends here; that is what some tests want.
  if (error) {
    std::cerr << "tilehaven-devserver: TLS handshake failed: " << error.message() << '\n';
    return;
  }
  http::async_read(stream_, buffer_, request_, beast::bind_front_handler(&TlsGateway::OnRead, shared_from_this()));
}

void TlsGateway::OnRead(beast::error_code error, std::size_t) {
  if (error) {
    std::cerr << "tilehaven-devserver: reading a request over TLS failed: " << error.message() << '\n';
    return;
  }
  Request request = ToRequest(request_);
  if (!request.websocket_upgrade) {
    std::cerr << request.method << ' ' << request.target << " 404\n";
    return Refuse(404, "only WebSocket game connections are served over TLS");
  }
  Reply reply = handler_.Handle(request);
  if (!reply.game) {
    std::string text(static_cast<std::size_t>(reply.entity.size()), '\0');
    text.resize(reply.entity.Read(0, text.data(), text.size()));
    return Refuse(reply.status, text);
  }
  // The session takes over stream and request, so nothing here may use them afterwards.
  std::make_shared<TlsGameSession>(std::move(stream_), std::move(request_), std::move(*reply.game))->Run();
}

void TlsGateway::Refuse(int status, const std::string& text) {
  // Kept in a member because async_write refers to the response until it completes.
  refusal_.emplace(static_cast<http::status>(status), request_.version());
  refusal_->set(http::field::content_type, "text/plain; charset=utf-8");
  refusal_->body() = text;
  refusal_->keep_alive(false);
  // Sets the content length from the body, so it has to come after the body is filled.
  refusal_->prepare_payload();
  http::async_write(stream_, *refusal_, [self = shared_from_this()](beast::error_code, std::size_t) {
    beast::error_code ignored;
    beast::get_lowest_layer(self->stream_).socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
  });
}

}  // namespace tilehaven::devserver
