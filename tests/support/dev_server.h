// Runs tilehaven-devserver for a test on a free loopback port.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tilehaven::test {

class ChildProcess;

// The server's standard input is a pipe held by this object, so the server also goes away when
// the test process dies without running destructors.
class DevServer {
 public:
  // Starts the server serving `root` (nothing when empty) with `options` after "--root"
  // (e.g. {"--drop-after", "/a.ab=100"}); "--listen 127.0.0.1:0" is added unless given. Waits
  // until it listens. Throws std::runtime_error, with the server's standard error, otherwise.
  explicit DevServer(const std::filesystem::path& root, std::vector<std::string> options = {});
  // Closes standard input, sends SIGTERM and reaps the process.
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  const std::string& url() const { return url_; }  // "http://127.0.0.1:PORT", no trailing "/"
  int port() const { return port_; }
  std::string Url(std::string_view path) const { return url_ + std::string(path); }
  // The same address for a WebSocket: "ws://127.0.0.1:PORT/game?x=1" (wss with --tls).
  std::string WebSocketUrl(std::string_view target) const;
  pid_t pid() const;

  // Ways to end the server; each returns its exit code (128 + signal when a signal ended it).
  int Stop(int signal = SIGTERM);   // signal and wait
  int CloseInputAndWait();          // close its standard input and wait
  std::string ErrorOutput() const;  // its standard error so far (one line per request, errors)

 private:
  std::unique_ptr<ChildProcess> process_;
  std::string url_;
  int port_ = 0;
};

}  // namespace tilehaven::test
