// A small HTTP server for tests that answers every request with the same hostile response:
// headers as given, then a body of a chosen length, delimited only by closing the connection
// (no Content-Length), so that a client cannot know its length in advance.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

namespace tilehaven::test {

class HostileHttpServer {
 public:
  // `head`: the status line and headers, each ending in "\r\n" (the blank line is added).
  // `bodyBytes` bytes of `fill` follow; the client closing first ends the answer early.
  HostileHttpServer(std::string head, std::uint64_t bodyBytes, char fill = 'x');
  ~HostileHttpServer();
  HostileHttpServer(const HostileHttpServer&) = delete;
  HostileHttpServer& operator=(const HostileHttpServer&) = delete;

  std::string Url(std::string_view path) const;  // "http://127.0.0.1:PORT/path"
  int requests() const { return requests_.load(); }

 private:
  void Serve();
  void Answer(int connection);

  int listener_ = -1;
  int port_ = 0;
  std::string head_;
  std::uint64_t bodyBytes_;
  char fill_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace tilehaven::test
