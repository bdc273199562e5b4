// The connection state machine of the dev server.
#include "http_session.h"

#include <boost/asio/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <chrono>
#include <iostream>

#include "beast_request.h"
#include "game_session.h"

namespace tilehaven::devserver {
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;

namespace {

// Runs a connection as a chain of asynchronous steps, in which each completion handler checks its
// error and starts the next step. A request goes from ReadHeader through ReadBody to Answer, which
// stores the handler's decision in reply_; WriteHead turns that into a header and a byte limit,
// and WriteChunk and OnWriteChunk loop until body_written_ reaches the limit. FinishReply then
// closes the connection or returns to ReadHeader. Request, reply, header and chunk are members
// because pending operations point into them, so the steps must not overlap.
constexpr std::size_t chunk_size = 64 * 1024;
constexpr std::uint64_t request_body_limit = 16 * 1024 * 1024;
constexpr auto idle_timeout = std::chrono::seconds(60);
constexpr std::string_view continue_line = "HTTP/1.1 100 Continue\r\n\r\n";

// A request the parser refused, as opposed to a connection that failed or ended.
bool IsUnparsable(beast::error_code error) {
  // The category test covers the parser's own errors, including body_limit, and is false for
  // success, so callers may ask this before testing the error itself. The two excluded codes mean
  // that the stream ended, when no answer is called for.
  return error.category() == http::make_error_code(http::error::bad_target).category() && error != http::error::end_of_stream &&
         error != http::error::partial_message;
}

bool IsQuietEnd(beast::error_code error) {
  // The peer closing between requests, an idle timeout and our own shutdown are normal ends.
  return error == http::error::end_of_stream || error == beast::error::timeout || error == boost::asio::error::operation_aborted ||
         error == boost::asio::error::eof || error == boost::asio::error::connection_reset;
}

}  // namespace

// delay_ takes its executor from stream_, so stream_ has to stay declared before it. The handler
// is held by reference and must outlive the session.
HttpSession::HttpSession(tcp::socket socket, RequestHandler& handler)
    : stream_(std::move(socket)), handler_(handler), delay_(stream_.get_executor()), chunk_(chunk_size) {}

// Reading starts here and not in the constructor because shared_from_this works only once a
// shared_ptr owns the session.
void HttpSession::Run() { ReadHeader(); }

void HttpSession::ReadHeader() {
  // A Beast parser takes a single message, so each request gets a new one. buffer_ is kept, since
  // it may already hold the start of the next request.
  parser_.emplace();
  parser_->body_limit(request_body_limit);
  // This one deadline covers the header, the 100 Continue line and the body, because ReadBody does
  // not renew it.
  stream_.expires_after(idle_timeout);
  http::async_read_header(stream_, buffer_, *parser_, beast::bind_front_handler(&HttpSession::OnReadHeader, shared_from_this()));
}

void HttpSession::OnReadHeader(beast::error_code error, std::size_t) {
  if (IsUnparsable(error)) return AnswerUnparsable(error);
  if (error) return Fail(error, "reading a request");
  // A client that sends this field may hold its body back until it sees the interim response, so
  // going straight to ReadBody could leave both sides waiting.
  if (beast::iequals(parser_->get()[http::field::expect], "100-continue")) {
    boost::asio::async_write(stream_, boost::asio::buffer(continue_line.data(), continue_line.size()),
                             beast::bind_front_handler(&HttpSession::OnWriteContinue, shared_from_this()));
    return;
  }
  ReadBody();
}

void HttpSession::OnWriteContinue(beast::error_code error, std::size_t) {
  if (error) return Fail(error, "writing 100 Continue");
  ReadBody();
}

void HttpSession::ReadBody() {
  http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&HttpSession::OnReadBody, shared_from_this()));
}

void HttpSession::OnReadBody(beast::error_code error, std::size_t) {
  if (IsUnparsable(error)) return AnswerUnparsable(error);
  if (error) return Fail(error, "reading a request body");
  Answer();
}

void HttpSession::Answer() {
  // Moves the message out of the parser. keep_alive_, the version and request_ must be taken from
  // it before the game branch moves it on.
  http::request<http::string_body> message = parser_->release();
  keep_alive_ = message.keep_alive();
  // Clears the fields of the previous reply, which would otherwise be sent again on a kept-alive
  // connection.
  head_ = {};
  head_.version(message.version());
  request_ = ToRequest(message);
  reply_ = handler_.Handle(request_);
  if (reply_.game) {
    // The connection leaves HTTP for good: the game session takes the stream over.
    std::make_shared<PlainGameSession>(std::move(stream_), std::move(message), std::move(*reply_.game))->Run();
    // No operation of this session is pending now, so it dies once this handler returns; stream_
    // has been moved from and must not be used again.
    return;
  }
  if (reply_.delay.count() == 0) return WriteHead();
  delay_.expires_after(reply_.delay);
  delay_.async_wait([self = shared_from_this()](beast::error_code error) {
    if (error) return self->Fail(error, "waiting out a delay");
    self->WriteHead();
  });
}

void HttpSession::WriteHead() {
  head_.result(static_cast<unsigned>(reply_.status));
  head_.set(http::field::server, "tilehaven-devserver");
  if (!reply_.content_type.empty()) head_.set(http::field::content_type, reply_.content_type);
  for (const auto& [name, value] : reply_.fields) head_.set(name, value);
  // The length announced is the full one even for a HEAD request or a reply that will be dropped.
  // 204 and 304 replies go out without the field.
  if (reply_.status != 204 && reply_.status != 304) head_.content_length(reply_.sent.length);
  head_.keep_alive(keep_alive_);
  body_written_ = 0;
  body_limit_ = reply_.with_body ? reply_.sent.length : 0;
  // With a length of 1000 and drop_after 300, the header promises 1000 bytes but the limit becomes
  // 300, so the client sees a body cut short. A drop_after of 1000 or more leaves the limit alone.
  if (reply_.drop_after && *reply_.drop_after < body_limit_) body_limit_ = *reply_.drop_after;
  stream_.expires_after(idle_timeout);
  http::async_write(stream_, head_, beast::bind_front_handler(&HttpSession::OnWriteHead, shared_from_this()));
}

void HttpSession::OnWriteHead(beast::error_code error, std::size_t) {
  if (error) return Fail(error, "writing a response header");
  WriteChunkAfterPause();
}

void HttpSession::WriteChunk() {
  if (body_written_ == body_limit_) return FinishReply();
  // The position counts from the start of the entity, not of the body: for a range starting at
  // 100, the first body byte is read from position 100.
  std::uint64_t position = reply_.sent.first + body_written_;
  // A trickled body goes out one byte per write, so that each byte gets its own pause.
  std::size_t count = reply_.trickle.count() > 0 ? 1 : chunk_.size();
  if (body_limit_ - body_written_ < count) count = static_cast<std::size_t>(body_limit_ - body_written_);
  try {
    // Read may return fewer bytes than asked for; the flip test and the write below use the count
    // it returned.
    count = reply_.entity.Read(position, chunk_.data(), count);
  } catch (const std::exception& failure) {
    std::cerr << "tilehaven-devserver: " << request_.target << ": " << failure.what() << '\n';
    // The header has already promised a length, so an error status can no longer be sent; closing
    // early is how the client learns of the failure.
    return Close();
  }
  // flip_at is an entity position too. With flip_at 70000 and a whole file sent in full chunks,
  // the second chunk starts at 65536 and its byte 4464 is inverted. A position outside the bytes
  // sent changes nothing.
  if (reply_.flip_at && *reply_.flip_at >= position && *reply_.flip_at < position + count) {
    chunk_[static_cast<std::size_t>(*reply_.flip_at - position)] ^= static_cast<char>(0xff);
  }
  stream_.expires_after(idle_timeout);
  boost::asio::async_write(stream_, boost::asio::buffer(chunk_.data(), count),
                           beast::bind_front_handler(&HttpSession::OnWriteChunk, shared_from_this()));
}

void HttpSession::OnWriteChunk(beast::error_code error, std::size_t written) {
  if (error) return Fail(error, "writing a response body");
  body_written_ += written;
  WriteChunkAfterPause();
}

void HttpSession::WriteChunkAfterPause() {
  // A trickled body waits before every byte, the first one too.
  if (reply_.trickle.count() == 0 || body_written_ == body_limit_) return WriteChunk();
  delay_.expires_after(reply_.trickle);
  delay_.async_wait([self = shared_from_this()](beast::error_code error) {
    if (error) return self->Fail(error, "trickling a body");
    self->WriteChunk();
  });
}

void HttpSession::FinishReply() {
  // Tests the rule, not whether bytes were held back, so the connection also closes when
  // drop_after was no smaller than the body.
  if (reply_.drop_after) {
    std::cerr << "tilehaven-devserver: dropped the connection after " << body_written_ << " body bytes of " << request_.target << '\n';
    return Close();
  }
  if (!keep_alive_) return Close();
  reply_ = {};  // releases the file before the connection waits for its next request
  ReadHeader();
}

void HttpSession::AnswerUnparsable(beast::error_code error) {
  std::cerr << "tilehaven-devserver: unparsable request: " << error.message() << '\n';
  reply_ = {};
  reply_.status = error == http::error::body_limit ? 413 : 400;
  reply_.content_type = "text/plain; charset=utf-8";
  reply_.entity = Entity("unparsable request: " + error.message() + "\n");
  reply_.sent = {0, reply_.entity.size()};
  // No Request was built from this input; clearing the old one keeps its target out of later
  // messages about this reply.
  request_ = {};
  keep_alive_ = false;  // what follows in the stream cannot be trusted to start a request
  head_ = {};
  WriteHead();
}

void HttpSession::Fail(beast::error_code error, const char* step) {
  if (!IsQuietEnd(error)) {
    std::cerr << "tilehaven-devserver: connection error while " << step << ": " << error.message() << '\n';
  }
  Close();
}

void HttpSession::Close() {
  // Send FIN, so that the client gets every byte written so far before the end of the stream.
  // Errors here only mean the peer has gone already; there is nothing left to do about them.
  beast::error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  stream_.socket().close(ignored);
}

}  // namespace tilehaven::devserver
