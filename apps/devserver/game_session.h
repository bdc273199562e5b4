// One game connection: a WebSocket speaking the 8-byte frame, doing what its query asked.
//
// Steps, in the order they run: accept the upgrade (the request was read by whoever handed
// the stream over), send the opening messages (raw, text, burst), then read: each binary
// message is echoed in echo mode, played at the table in table mode (heartbeats aside), and after the `after`-th one the connection is
// closed or dropped if the query said so. Writes go out one at a time, in order; a close or a
// drop waits until every write queued before it is out. The session lives as long as one of
// its operations is pending.
#pragma once

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "game_behaviour.h"
#include "table_game.h"

namespace tilehaven::devserver {

template <class Stream>
class GameSession : public std::enable_shared_from_this<GameSession<Stream>> {
 public:
  GameSession(Stream stream, boost::beast::http::request<boost::beast::http::string_body> request, GameBehaviour behaviour);
  void Run();

 private:
  struct Outgoing {
    bool text = false;
    std::string bytes;
  };
  enum class Ending { None, Close, Drop };

  void OnAccept(boost::beast::error_code error);
  void SendOpening();
  void Read();
  void OnRead(boost::beast::error_code error, std::size_t size);
  void Queue(Outgoing message);
  void WriteNext();
  void OnWrite(boost::beast::error_code error, std::size_t written);
  void Blast();
  void Cork(bool on);
  bool BurstLeft() const { return burst_next_ <= behaviour_.burst; }
  void EndAfterWrites(Ending ending);
  void End();
  void Beat();
  void PlayAtTable(const std::string& frame);
  void LogTable();
  void Log(const std::string& what) const;

  boost::beast::websocket::stream<Stream> ws_;
  boost::beast::http::request<boost::beast::http::string_body> request_;
  GameBehaviour behaviour_;
  boost::beast::flat_buffer buffer_;
  std::deque<Outgoing> outbox_;
  std::size_t sent_of_front_ = 0;  // payload bytes of the front message written so far
  bool writing_ = false;
  bool corked_ = false;
  Ending ending_ = Ending::None;
  std::uint32_t received_ = 0;
  std::string blast_frame_;   // one ready-made WebSocket frame of the burst
  std::string blast_;         // the frames being written
  std::uint64_t burst_next_;  // the number of the next burst frame; past the burst when done
  boost::asio::steady_timer heartbeat_;
  std::optional<TableGame> table_;
  std::uint32_t tableMessagesIn_ = 0;
  std::uint32_t tableMessagesOut_ = 0;
  std::uint32_t heartbeatsIn_ = 0;
  std::chrono::steady_clock::time_point lastHeartbeat_;
  std::chrono::milliseconds longestHeartbeatGap_{0};
};

using PlainGameSession = GameSession<boost::beast::tcp_stream>;
using TlsGameSession = GameSession<boost::beast::ssl_stream<boost::beast::tcp_stream>>;

}  // namespace tilehaven::devserver
