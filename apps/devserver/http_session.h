// One HTTP/1.1 connection: reads requests one after another and streams each reply.
//
// Steps, in the order they run: read the header (answering "Expect: 100-continue"), read the
// body, let the RequestHandler decide the reply, wait out an injected delay, write the header,
// then write the body in chunks read from disk, with injected drops and flipped bytes applied on
// the way. A kept-alive connection then goes back to reading; the session lives as long as one
// of its operations is pending and closes its socket when it dies.
#pragma once

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <memory>
#include <optional>
#include <vector>

#include "exchange.h"
#include "request_handler.h"

namespace tilehaven::devserver {

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(boost::asio::ip::tcp::socket socket, RequestHandler& handler);
  void Run();

 private:
  void ReadHeader();
  void OnReadHeader(boost::beast::error_code error, std::size_t);
  void OnWriteContinue(boost::beast::error_code error, std::size_t);
  void ReadBody();
  void OnReadBody(boost::beast::error_code error, std::size_t);
  void Answer();
  void WriteHead();
  void OnWriteHead(boost::beast::error_code error, std::size_t);
  void WriteChunk();
  void OnWriteChunk(boost::beast::error_code error, std::size_t written);
  void WriteChunkAfterPause();
  void FinishReply();
  void AnswerUnparsable(boost::beast::error_code error);
  void Fail(boost::beast::error_code error, const char* step);
  void Close();

  boost::beast::tcp_stream stream_;
  boost::beast::flat_buffer buffer_;
  RequestHandler& handler_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  Request request_;
  Reply reply_;
  bool keep_alive_ = false;
  boost::beast::http::response<boost::beast::http::empty_body> head_;
  boost::asio::steady_timer delay_;
  std::vector<char> chunk_;
  std::uint64_t body_written_ = 0;
  std::uint64_t body_limit_ = 0;
};

}  // namespace tilehaven::devserver
