// Loopback socket helpers.
#include "support/loopback_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace tilehaven::test {
namespace {

using Clock = std::chrono::steady_clock;

// Owns one TCP descriptor: construction opens it or throws, and the destructor closes it on every
// way out of a function, exceptions included. Copying is deleted because two owners would close
// the same descriptor.
class Socket {
 public:
  Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (fd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  }
  ~Socket() { ::close(fd_); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

bool Connect(const Socket& socket, int port) {
  sockaddr_in address = Loopback(port);
  return ::connect(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

void SendAll(const Socket& socket, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return, and so into an exception, where
    // SIGPIPE would by default end the test process.
    ssize_t n = ::send(socket.fd(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error(std::string("send: ") + std::strerror(errno));
    // send may take only part of the bytes; the next round continues after them.
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace

int FreeLoopbackPort() {
  Socket socket;
  sockaddr_in address = Loopback(0);
  if (::bind(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error(std::string("bind 127.0.0.1:0: ") + std::strerror(errno));
  }
  socklen_t length = sizeof address;
  // bind leaves `address` with port 0; this call replaces it with the port the kernel assigned.
  if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error(std::string("getsockname: ") + std::strerror(errno));
  }
  return ntohs(address.sin_port);
}

bool AcceptsConnections(int port) {
  Socket socket;
  // The probe's connection closes on return, so the server sees a client that sends nothing.
  return Connect(socket, port);
}

std::string RawHttpExchange(int port, const std::string& request, std::chrono::milliseconds timeout) {
  Socket socket;
  if (!Connect(socket, port)) {
    throw std::runtime_error("connect 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno));
  }
  SendAll(socket, request);
  std::string response;
  // Fixed once, after the request is sent; arriving bytes do not extend it. With a timeout of 30
  // s, data at 29 s leaves 1 s for the rest.
  auto deadline = Clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Checked before each read, so a server that trickles bytes runs out of time as well. A
    // remainder under one millisecond is cut to 0 and counts as expired.
    if (left.count() <= 0) throw std::runtime_error("the server kept the connection open; got so far: " + response);
    pollfd watched{socket.fd(), POLLIN, 0};
    // A timeout and an interrupted poll both go back to the deadline check.
    if (::poll(&watched, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    ssize_t got = ::recv(socket.fd(), buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::runtime_error(std::string("recv: ") + std::strerror(errno));
    if (got == 0) return response;
    response.append(buffer, static_cast<std::size_t>(got));
  }
}

int RawStatus(const std::string& response) {
  std::size_t space = response.find(' ');
  // rfind from position 0 can match only at the very start, so this is a prefix test.
  if (response.rfind("HTTP/", 0) != 0 || space == std::string::npos) return 0;
  // In "HTTP/1.1 404 Not Found" the space is at index 8; atoi starts at index 9 and stops at the
  // next space. Without digits there it gives 0.
  return std::atoi(response.c_str() + space + 1);
}

}  // namespace tilehaven::test
