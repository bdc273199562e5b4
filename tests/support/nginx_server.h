// Runs Debian's nginx for a test, serving a folder on a free loopback port.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "support/test_paths.h"

namespace tilehaven::test {

class ChildProcess;

// nginx runs in the foreground as a single process under the current user (root or not), with
// its configuration, pid file, logs and temporary folders in a temporary folder of its own. It
// serves `root` read-only with byte ranges and keep-alive, as a production download server would.
class NginxServer {
 public:
  // Waits until nginx accepts connections; picks another port when the chosen one was taken in
  // the meantime. Throws std::runtime_error, with nginx's error log, when it does not start.
  explicit NginxServer(const std::filesystem::path& root);
  ~NginxServer();  // SIGTERM and reap
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  const std::string& url() const { return url_; }  // "http://127.0.0.1:PORT", no trailing "/"
  int port() const { return port_; }
  std::string Url(std::string_view path) const { return url_ + std::string(path); }
  std::string ErrorLog() const;

 private:
  enum class Start { Running, PortTaken };
  Start TryStart(int port);

  std::filesystem::path root_;
  TemporaryFolder folder_;
  std::unique_ptr<ChildProcess> process_;
  std::string url_;
  int port_ = 0;
};

}  // namespace tilehaven::test
