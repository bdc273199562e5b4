// The hostile test server: one thread, one connection at a time.
#include "support/hostile_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace tilehaven::test {
namespace {

// Answers each connection with the same response from a background thread, until the destructor
// stops it. The constructor listens before it starts the thread, so the port is known and clients
// can queue once it returns. Serve accepts a connection, Answer reads the request and sends
// `head_` and the body in blocks, and Serve then closes the connection, which marks the body's
// end. A failed SendAll ends that answer only, not the server.
bool SendAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    ssize_t sent = ::send(fd, data, length, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;  // the client went away, as it should for an oversized answer
    data += sent;
    length -= static_cast<std::size_t>(sent);
  }
  return true;
}

// Reads until the end of the request's headers (bodies of the requests we serve are small).
void ReadRequestHead(int fd) {
  std::string received;
  char buffer[4096];
  // Searching all the text received so far finds the blank line even when it is split between two
  // reads.
  while (received.find("\r\n\r\n") == std::string::npos) {
    pollfd wait{fd, POLLIN, 0};
    // After five seconds of silence the wait ends, and Answer sends the response anyway.
    if (::poll(&wait, 1, 5000) <= 0) return;
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    received.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

HostileHttpServer::HostileHttpServer(std::string head, std::uint64_t bodyBytes, char fill)
    : head_(std::move(head) + "Connection: close\r\n\r\n"), bodyBytes_(bodyBytes), fill_(fill) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so the kernel picks a free one at bind; getsockname then writes it into
  // `address`.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // The text is taken before close, which may change errno.
    std::string why = std::strerror(errno);
    if (listener_ >= 0) ::close(listener_);
    throw std::runtime_error("hostile server: cannot listen on loopback: " + why);
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

HostileHttpServer::~HostileHttpServer() {
  // Set before the shutdown, so that a wake-up caused by it finds the flag already true. The
  // descriptor is closed only after the join, because Serve uses it until then.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  thread_.join();
  ::close(listener_);
}

std::string HostileHttpServer::Url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(port_) + std::string(path); }

void HostileHttpServer::Serve() {
  while (!stopping_) {
    pollfd wait{listener_, POLLIN, 0};
    // The 100 ms limit makes the loop look at `stopping_` again even when no client comes.
    if (::poll(&wait, 1, 100) <= 0) continue;
    int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    ++requests_;
    Answer(connection);
    ::close(connection);
  }
}

void HostileHttpServer::Answer(int connection) {
  ReadRequestHead(connection);
  if (!SendAll(connection, head_.data(), head_.size())) return;
  std::vector<char> block(64 * 1024, fill_);
  for (std::uint64_t left = bodyBytes_; left > 0 && !stopping_;) {
    // With 150000 bytes left the pieces are 65536, 65536 and 18928.
    std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    if (!SendAll(connection, block.data(), piece)) return;
    left -= piece;
  }
}

}  // namespace tilehaven::test
