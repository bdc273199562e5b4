// The client socket on its stream: Boost.Beast over TCP (ws) or over OpenSSL (wss).
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <type_traits>
#include <utility>

#include "platform/websocket/websocket_session.h"
#include "platform/websocket/websocket_tls.h"

namespace tilehaven::websocket_detail {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

using PlainStream = websocket::stream<tcp::socket>;
using TlsStream = websocket::stream<beast::ssl_stream<tcp::socket>>;

// The read buffer grows to the largest message; past this it is given back after the message.
constexpr std::size_t kKeptReadBuffer = 64 * 1024;
// Outgoing payloads are masked through this buffer (allocated at the first send), one write each.
constexpr std::size_t kWriteBuffer = 16 * 1024;

std::string Seconds(std::chrono::milliseconds duration) {
  std::string text = std::to_string(duration.count() / 1000.0);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

template <class Ws>
class StreamSession final : public Session {
  static constexpr bool kTls = std::is_same_v<Ws, TlsStream>;

 public:
  StreamSession(std::string url, WebSocketUrl parts, WebSocketSettings settings, asio::io_context& io) requires(!kTls)
      : Session(std::move(url), std::move(parts), std::move(settings)), ws_(io), resolver_(io), deadline_(io) {}
  // A wss session whose TLS context could not be made (setupError) fails as soon as it opens.
  StreamSession(std::string url, WebSocketUrl parts, WebSocketSettings settings, asio::io_context& io,
                std::shared_ptr<asio::ssl::context> tls, std::string setupError) requires kTls
      : Session(std::move(url), std::move(parts), std::move(settings)),
        tls_(std::move(tls)),
        setupError_(std::move(setupError)),
        ws_(io, *tls_),
        resolver_(io),
        deadline_(io) {}

 private:
  std::shared_ptr<StreamSession> Self() { return std::static_pointer_cast<StreamSession>(shared_from_this()); }
  tcp::socket& Socket() { return beast::get_lowest_layer(ws_); }
  std::string Endpoint() const { return parts_.host + ":" + std::to_string(parts_.port); }

  // ---- connecting ----

  void Connect() override {
    if (!setupError_.empty()) return FailConnect(setupError_);
    // One deadline for every step up to the end of the opening handshake.
    deadline_.expires_after(settings_.connectTimeout);
    deadline_.async_wait([self = Self()](error_code error) {
      if (!error) self->OnDeadline();
    });
    if (parts_.hostIsAddress) {
      tcp::endpoint endpoint(asio::ip::make_address(parts_.host), parts_.port);
      Socket().async_connect(endpoint, [self = Self()](error_code error) { self->OnConnect(error); });
      return;
    }
    resolver_.async_resolve(
        parts_.host, std::to_string(parts_.port),
        [self = Self()](error_code error, tcp::resolver::results_type results) { self->OnResolve(error, std::move(results)); });
  }

  void OnResolve(error_code error, tcp::resolver::results_type results) {
    if (error) return ConnectFailed("cannot resolve " + parts_.host + ": " + error.message());
    asio::async_connect(Socket(), results, [self = Self()](error_code error, const tcp::endpoint&) { self->OnConnect(error); });
  }

  void OnConnect(error_code error) {
    if (error) return ConnectFailed("cannot connect to " + Endpoint() + ": " + error.message());
    // Messages are written whole; waiting for more bytes to fill a segment only adds latency.
    error_code ignored;
    Socket().set_option(tcp::no_delay(true), ignored);
    if constexpr (kTls) {
      PrepareTlsPeer(ws_.next_layer().native_handle(), parts_);
      ws_.next_layer().async_handshake(asio::ssl::stream_base::client, [self = Self()](error_code error) { self->OnTlsHandshake(error); });
    } else {
      Upgrade();
    }
  }

  void OnTlsHandshake(error_code error) {
    if constexpr (kTls) {
      if (error) return ConnectFailed(DescribeTlsFailure(ws_.next_layer().native_handle(), parts_, error));
    }
    Upgrade();
  }

  void Upgrade() {
    websocket::permessage_deflate deflate;
    deflate.client_enable = settings_.offerDeflate;
    deflate.server_max_window_bits = 15;
    deflate.client_max_window_bits = 15;
    deflate.server_no_context_takeover = false;
    deflate.client_no_context_takeover = false;
    deflate.compLevel = 6;
    ws_.set_option(deflate);
    // No pings of our own and no idle limit: the game's heartbeat is the application's business.
    ws_.set_option(websocket::stream_base::timeout{settings_.connectTimeout, websocket::stream_base::none(), false});
    ws_.set_option(
        websocket::stream_base::decorator([](websocket::request_type& request) { request.set(http::field::user_agent, "tilehaven"); }));
    ws_.read_message_max(settings_.maxMessageSize);
    ws_.auto_fragment(false);
    ws_.write_buffer_bytes(kWriteBuffer);
    ws_.binary(true);
    ws_.async_handshake(response_, parts_.HostHeader(), parts_.target, [self = Self()](error_code error) { self->OnUpgrade(error); });
  }

  void OnUpgrade(error_code error) {
    if (error == websocket::error::upgrade_declined) {
      return ConnectFailed("the server refused the WebSocket upgrade of " + url() + ": HTTP " + std::to_string(response_.result_int()) +
                           " " + std::string(response_.reason()));
    }
    if (error) return ConnectFailed("the WebSocket handshake with " + Endpoint() + " failed: " + error.message());
    deadline_.cancel();
    std::string extensions(response_[http::field::sec_websocket_extensions]);
    response_ = {};
    Opened(std::move(extensions));
    Read();
  }

  void OnDeadline() {
    if (state() != WebSocketState::Connecting) return;
    timedOut_ = true;
    Shut();
  }

  // Every connect step ends here on failure; a cancellation says why it came.
  void ConnectFailed(const std::string& error) {
    deadline_.cancel();
    if (stopped()) return End(1006, "closed while connecting");
    if (timedOut_) return FailConnect("connecting to " + url() + " timed out after " + Seconds(settings_.connectTimeout) + " s");
    FailConnect(error);
  }

  // ---- open ----

  void Read() {
    ws_.async_read(inbox_, [self = Self()](error_code error, std::size_t size) { self->OnRead(error, size); });
  }

  void OnRead(error_code error, std::size_t size) {
    if (error) return Ended(error);
    if (ws_.got_binary()) Received(inbox_.data().data(), size);
    inbox_.consume(size);
    if (inbox_.capacity() > kKeptReadBuffer) inbox_.shrink_to_fit();
    Read();
  }

  void WriteFront() override {
    ws_.async_write(asio::buffer(outbox_.front()), [self = Self()](error_code error, std::size_t) {
      if (error) return self->Ended(error);
      self->Wrote();
    });
  }

  void SendClose() override {
    ws_.async_close(websocket::close_code::normal, [self = Self()](error_code error) {
      // A clean close handshake ends the read as well; whichever comes first reports.
      self->Ended(error ? error : error_code(websocket::error::closed));
    });
  }

  // The close code a socket that had opened reports for how it ended.
  void Ended(error_code error) {
    if (aborted() || state() == WebSocketState::Closed) return;
    if (error == websocket::error::closed) {
      const websocket::close_reason& reason = ws_.reason();
      std::uint16_t code = reason.code == websocket::close_code::none ? 1005 : static_cast<std::uint16_t>(reason.code);
      return End(code, std::string(reason.reason.data(), reason.reason.size()));
    }
    if (error == websocket::error::message_too_big) {
      return End(1009, "an incoming message exceeded " + std::to_string(settings_.maxMessageSize) + " bytes");
    }
    if (error == websocket::condition::protocol_violation) return End(1002, "protocol error: " + error.message());
    End(1006, "connection lost: " + error.message());
  }

  void Cork(bool on) override {
    int value = on ? 1 : 0;
    setsockopt(Socket().native_handle(), IPPROTO_TCP, TCP_CORK, &value, sizeof value);
  }

  void Shut() override {
    error_code ignored;
    deadline_.cancel();
    resolver_.cancel();
    Socket().shutdown(tcp::socket::shutdown_both, ignored);
    Socket().close(ignored);
  }

  // The TLS context is declared first: the stream uses it and goes before it.
  std::shared_ptr<asio::ssl::context> tls_;
  std::string setupError_;
  Ws ws_;
  tcp::resolver resolver_;
  asio::steady_timer deadline_;
  beast::flat_buffer inbox_;
  websocket::response_type response_;
  bool timedOut_ = false;
};

}  // namespace

std::shared_ptr<Session> MakeSession(std::string url, const WebSocketSettings& settings) {
  WebSocketUrl parts = ParseWebSocketUrl(url);
  asio::io_context& io = Pump::Instance().context();
  if (!parts.secure) return std::make_shared<StreamSession<PlainStream>>(std::move(url), std::move(parts), settings, io);
  Result<std::shared_ptr<asio::ssl::context>> context = MakeTlsContext(settings.caFile);
  if (!context) {
    // The stream still needs a context; this one never sees a handshake.
    auto unused = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    return std::make_shared<StreamSession<TlsStream>>(std::move(url), std::move(parts), settings, io, std::move(unused), context.error());
  }
  return std::make_shared<StreamSession<TlsStream>>(std::move(url), std::move(parts), settings, io, std::move(context).value(), "");
}

}  // namespace tilehaven::websocket_detail
