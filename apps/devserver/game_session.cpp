// The game connection's state machine, over TCP and over TLS.
#include "game_session.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <iostream>
#include <span>
#include <utility>
#include <vector>

#include "net/WebSocketManager.h"
#include "net/WebSocketMsgTool.h"

namespace tilehaven::devserver {
namespace beast = boost::beast;
namespace websocket = beast::websocket;

namespace {

// Runs one WebSocket game connection as a chain of asynchronous steps. Run accepts the upgrade,
// OnAccept starts the opening messages, the heartbeat and the read loop, and OnRead turns incoming
// binary messages into replies. Replies pass through Queue into outbox_, which WriteNext empties
// piece by piece; burst frames are made only when outbox_ is empty. The flag writing_ keeps data
// writes from overlapping, and ending_ stops new messages while those already queued drain, after
// which End closes or drops the connection.
std::vector<std::uint8_t> BurstPayload(const GameBehaviour& behaviour, std::uint32_t number) {
  if (!behaviour.burstSize) {
    std::string text = std::to_string(number);
    return {text.begin(), text.end()};
  }
  std::vector<std::uint8_t> payload(*behaviour.burstSize);
  // The frame number shifts the pattern, so neighbouring frames differ: frame 3 starts 3, 4, 5 and
  // returns to 0 at index 248.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>((i + number) % 251);
  return payload;
}

// One unmasked, uncompressed, final binary WebSocket frame around `payload`.
void AppendWebSocketFrame(std::string& out, const std::string& payload) {
  out.push_back(static_cast<char>(0x82));
  std::size_t size = payload.size();
  // The length takes one of three forms: up to 125 in this byte itself, 126 followed by two bytes,
  // or 127 followed by eight, highest byte first. A size of 300 is written as 126, 0x01, 0x2C.
  if (size < 126) {
    out.push_back(static_cast<char>(size));
  } else if (size < 65536) {
    out.push_back(126);
    for (int shift = 8; shift >= 0; shift -= 8) out.push_back(static_cast<char>(size >> shift));
  } else {
    out.push_back(127);
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>(static_cast<std::uint64_t>(size) >> shift));
  }
  out += payload;
}

// Size at which Blast stops filling one write; the frame that crosses it is still added whole.
constexpr std::size_t blast_bytes = 1024 * 1024;

std::string Frame(std::uint32_t opcode, const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> frame = OrvoGameLuaFramework::WebSocketMsgTool::Pack(opcode, payload);
  return {frame.begin(), frame.end()};
}

}  // namespace

// Members are initialised in the order the class declares them, so behaviour_ and ws_ are ready
// when burst_next_ and heartbeat_ read them. Starting burst_next_ past the burst keeps BurstLeft
// false until SendOpening; its 64 bits keep the + 1 from wrapping at the largest burst.
template <class Stream>
GameSession<Stream>::GameSession(Stream stream, beast::http::request<beast::http::string_body> request, GameBehaviour behaviour)
    : ws_(std::move(stream)),
      request_(std::move(request)),
      behaviour_(std::move(behaviour)),
      burst_next_(std::uint64_t{behaviour_.burst} + 1),
      heartbeat_(ws_.get_executor()) {
  if (behaviour_.table) table_.emplace(behaviour_.seed);
}

// The session must already be owned by a shared_ptr, since shared_from_this throws otherwise.
// Options are set before the accept because compression is negotiated during the handshake.
template <class Stream>
void GameSession<Stream>::Run() {
  // The WebSocket's own timeouts replace the HTTP connection's.
  beast::get_lowest_layer(ws_).expires_never();
  ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  websocket::permessage_deflate deflate;
  deflate.server_enable = behaviour_.deflate;
  deflate.compLevel = 6;
  ws_.set_option(deflate);
  ws_.read_message_max(64 * 1024 * 1024);
  // WriteNext cuts fragments itself, so Beast must not split them further.
  ws_.auto_fragment(false);
  ws_.async_accept(request_, beast::bind_front_handler(&GameSession::OnAccept, this->shared_from_this()));
}

template <class Stream>
void GameSession<Stream>::OnAccept(beast::error_code error) {
  if (error) return Log("upgrade failed: " + error.message());
  Log("open");
  // The first heartbeat gap is measured from the opening of the connection.
  lastHeartbeat_ = std::chrono::steady_clock::now();
  SendOpening();
  if (behaviour_.heartbeatMilliseconds > 0) Beat();
  Read();
}

template <class Stream>
void GameSession<Stream>::SendOpening() {
  for (const std::string& bytes : behaviour_.raw) Queue({false, bytes});
  for (const std::string& text : behaviour_.texts) Queue({true, text});
  // The burst is made one frame at a time as the writes go, so a large one costs no memory.
  burst_next_ = 1;
  // Needed when there was no raw or text message, since nothing has started the writes yet.
  if (!writing_) WriteNext();
  // Comes after the queueing, because Queue refuses messages once an ending is set.
  if (behaviour_.after == 0 && behaviour_.closeCode) EndAfterWrites(Ending::Close);
  if (behaviour_.after == 0 && behaviour_.drop) EndAfterWrites(Ending::Drop);
}

template <class Stream>
void GameSession<Stream>::Beat() {
  heartbeat_.expires_after(std::chrono::milliseconds(behaviour_.heartbeatMilliseconds));
  heartbeat_.async_wait([self = this->shared_from_this()](beast::error_code error) {
    // Cancelling alone is not enough: with after=0 the ending is set before OnAccept arms the
    // timer, and a handler that is already due no longer sees the cancellation.
    if (error || self->ending_ != Ending::None) return;
    self->Queue({false, Frame(OrvoGameLuaFramework::WebSocketManager::HEARTBEAT_PACKETS, {})});
    self->Beat();
  });
}

template <class Stream>
void GameSession<Stream>::Read() {
  ws_.async_read(buffer_, beast::bind_front_handler(&GameSession::OnRead, this->shared_from_this()));
}

template <class Stream>
void GameSession<Stream>::OnRead(beast::error_code error, std::size_t size) {
  // Logged for each way the read loop can end, a normal close included.
  if (error) LogTable();
  if (error == websocket::error::closed) {
    heartbeat_.cancel();
    return Log("closed by the client: " + std::to_string(ws_.reason().code) + " " + std::string(ws_.reason().reason.c_str()));
  }
  if (error) {
    heartbeat_.cancel();
    return Log("ended: " + error.message());
  }
  bool binary = ws_.got_binary();
  std::string message = beast::buffers_to_string(buffer_.data());
  buffer_.consume(size);
  // Text messages are read and discarded without being counted, and so is whatever arrives once an
  // ending is set.
  if (binary && ending_ == Ending::None) {
    ++received_;
    if (table_) PlayAtTable(message);
    if (behaviour_.echo) Queue({false, std::move(message)});
    // received_ is at least 1 at the first message, so ack=0 sends nothing and after=0 is left to
    // SendOpening. The ending comes last so that the echo, the table's answers and the ack for
    // this very message are still queued.
    if (received_ == behaviour_.ack) Queue({false, Frame(1, {})});
    if (received_ == behaviour_.after && behaviour_.closeCode) EndAfterWrites(Ending::Close);
    if (received_ == behaviour_.after && behaviour_.drop) EndAfterWrites(Ending::Drop);
  }
  Read();
}

template <class Stream>
void GameSession<Stream>::PlayAtTable(const std::string& frame) {
  using OrvoGameLuaFramework::WebSocketMsgTool;
  // UnPack is given only messages that hold at least a full head.
  if (frame.size() < WebSocketMsgTool::PACK_HEAD_SIZE) return Log("table: a message shorter than the frame head");
  auto message = WebSocketMsgTool::UnPack(std::span(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size()));
  if (message.opcode == OrvoGameLuaFramework::WebSocketManager::HEARTBEAT_PACKETS) {
    // The client's heartbeats are what a real table server watches for a lost player.
    auto now = std::chrono::steady_clock::now();
    longestHeartbeatGap_ = std::max(longestHeartbeatGap_, std::chrono::duration_cast<std::chrono::milliseconds>(now - lastHeartbeat_));
    lastHeartbeat_ = now;
    ++heartbeatsIn_;
    return;
  }
  ++tableMessagesIn_;
  std::string payload(message.data.begin(), message.data.end());
  for (const TableFrame& out : table_->Handle(message.opcode, payload)) {
    ++tableMessagesOut_;
    Queue({false, Frame(out.opcode, {out.payload.begin(), out.payload.end()})});
  }
}

template <class Stream>
void GameSession<Stream>::LogTable() {
  if (!table_) return;
  // The stretch since the last heartbeat counts too: beats at 5 s and 10 s and an end at 30 s
  // report 20000 ms, which exposes a client that fell silent.
  auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - lastHeartbeat_);
  Log("table: " + std::to_string(table_->handsDealt()) + " hands, " + std::to_string(tableMessagesIn_) + " messages in, " +
      std::to_string(tableMessagesOut_) + " out, " + std::to_string(heartbeatsIn_) + " heartbeats, longest heartbeat gap " +
      std::to_string(std::max(longestHeartbeatGap_, gap).count()) + " ms");
}

template <class Stream>
void GameSession<Stream>::Queue(Outgoing message) {
  // Messages queued earlier still go out; only new ones are discarded.
  if (ending_ != Ending::None) return;
  outbox_.push_back(std::move(message));
  if (!writing_) WriteNext();
}

template <class Stream>
void GameSession<Stream>::WriteNext() {
  // The outbox goes first, so a reply queued during a burst overtakes the remaining burst frames.
  if (outbox_.empty() && BurstLeft() && behaviour_.blast) return Blast();
  if (outbox_.empty() && BurstLeft()) {
    outbox_.push_back({false, Frame(behaviour_.burstOpcode, BurstPayload(behaviour_, burst_next_++))});
  }
  // Messages queued behind each other leave in full segments, as a busy server's would; the
  // last one goes out at once.
  Cork(outbox_.size() > 1 || BurstLeft());
  if (outbox_.empty()) {
    // This is where an ending that had to wait for writes takes effect.
    if (ending_ != Ending::None) End();
    return;
  }
  writing_ = true;
  // Appending to a deque leaves references to its elements valid, so messages queued during the
  // write do not disturb the buffer handed to Beast.
  Outgoing& front = outbox_.front();
  // The message type belongs to the first fragment, so it is set only at the start of a message.
  if (sent_of_front_ == 0) ws_.text(front.text);
  std::size_t left = front.bytes.size() - sent_of_front_;
  // With fragment=4 a 10-byte message goes out as 4, 4 and 2. A remainder of exactly 4 counts as
  // the last piece, so no empty fragment follows.
  std::size_t piece = behaviour_.fragment > 0 && behaviour_.fragment < left ? behaviour_.fragment : left;
  bool last = piece == left;
  // With compression Beast reports other counts than the payload bytes it took: count pieces.
  ws_.async_write_some(last, boost::asio::buffer(front.bytes.data() + sent_of_front_, piece),
                       [self = this->shared_from_this(), piece](beast::error_code error, std::size_t) { self->OnWrite(error, piece); });
}

template <class Stream>
void GameSession<Stream>::OnWrite(beast::error_code error, std::size_t written) {
  writing_ = false;
  if (error) return Log("write failed: " + error.message());
  sent_of_front_ += written;
  // An empty message also passes here after its single write of zero bytes.
  if (sent_of_front_ == outbox_.front().bytes.size()) {
    outbox_.pop_front();
    sent_of_front_ = 0;
  }
  WriteNext();
}

template <class Stream>
void GameSession<Stream>::Blast() {
  // Beast is not writing now, so whole frames may go straight to the stream below it. Every
  // blasted frame is the first one: building each anew would make the server the bottleneck.
  writing_ = true;
  if (blast_frame_.empty()) AppendWebSocketFrame(blast_frame_, Frame(behaviour_.burstOpcode, BurstPayload(behaviour_, 1)));
  blast_.clear();
  // WriteNext calls Blast only while burst frames are left, so at least one frame is added, even
  // one larger than the limit.
  while (BurstLeft() && blast_.size() < blast_bytes) {
    blast_ += blast_frame_;
    ++burst_next_;
  }
  // blast_ has to stay untouched until the handler runs; writing_ ensures that by holding back
  // WriteNext.
  boost::asio::async_write(ws_.next_layer(), boost::asio::buffer(blast_),
                           [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                             self->writing_ = false;
                             if (error) return self->Log("write failed: " + error.message());
                             self->WriteNext();
                           });
}

template <class Stream>
void GameSession<Stream>::Cork(bool on) {
  // Remembering the state saves a system call for each message when nothing changes.
  if (on == corked_) return;
  corked_ = on;
  int value = on ? 1 : 0;
  setsockopt(beast::get_lowest_layer(ws_).socket().native_handle(), IPPROTO_TCP, TCP_CORK, &value, sizeof value);
}

template <class Stream>
void GameSession<Stream>::EndAfterWrites(Ending ending) {
  // The first ending wins.
  if (ending_ != Ending::None) return;
  ending_ = ending;
  heartbeat_.cancel();
  // With nothing pending, no write handler would come to call End, so it is called here; otherwise
  // WriteNext does it after the last write.
  if (!writing_ && outbox_.empty() && !BurstLeft()) End();
}

template <class Stream>
void GameSession<Stream>::End() {
  if (ending_ == Ending::Drop) {
    Log("dropping the connection without a close frame");
    beast::error_code ignored;
    auto& socket = beast::get_lowest_layer(ws_).socket();
    // Working on the TCP socket below WebSocket and TLS skips both of their closing exchanges. The
    // read then fails, and OnRead logs the end.
    socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
    return;
  }
  // The code is present here, because Ending::Close is set only when closeCode holds a value.
  websocket::close_reason reason(static_cast<websocket::close_code>(*behaviour_.closeCode), behaviour_.closeReason);
  Log("closing with " + std::to_string(*behaviour_.closeCode) + " " + behaviour_.closeReason);
  ws_.async_close(reason, [self = this->shared_from_this()](beast::error_code error) {
    if (error) self->Log("close failed: " + error.message());
  });
}

template <class Stream>
void GameSession<Stream>::Log(const std::string& what) const {
  std::cerr << "GAME " << request_.target() << ' ' << what << '\n';
}

// The member functions are defined in this .cpp, so a further stream type needs its own
// instantiation here to link.
template class GameSession<beast::tcp_stream>;
template class GameSession<beast::ssl_stream<beast::tcp_stream>>;

}  // namespace tilehaven::devserver
