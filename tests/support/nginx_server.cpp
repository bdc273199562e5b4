// Configuring, starting and stopping nginx.
#include "support/nginx_server.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/child_process.h"
#include "support/loopback_socket.h"
#include "support/test_files.h"

namespace tilehaven::test {
namespace {

// Runs nginx on a loopback port found at construction. The constructor takes a free port and calls
// TryStart, which writes a configuration, launches the child and polls until it is ready, has
// exited or has used up its time. A port taken in the meantime leads to another attempt, while
// other failures throw. The folder is shared by the attempts; the configuration is rewritten and
// the process started anew for each.
constexpr const char* nginx_program = "/usr/sbin/nginx";
constexpr int start_attempts = 10;
constexpr auto start_timeout = std::chrono::seconds(30);

// "master_process off" keeps nginx to one process that stays in the foreground and never
// switches to another user, so the same configuration works for root and for anyone else.
std::string Configuration(const std::filesystem::path& folder, const std::filesystem::path& root, int port) {
  // The quotes keep a path with spaces one word in nginx's syntax.
  auto quoted = [](const std::filesystem::path& path) { return '"' + path.string() + '"'; };
  std::ostringstream config;
  // With "daemon off" the process launched is itself the server, so the number in the pid file
  // equals the child's pid, which TryStart compares.
  config << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
         << "pid " << quoted(folder / "nginx.pid") << ";\nerror_log " << quoted(folder / "error.log") << " warn;\n"
         << "events { worker_connections 256; }\n"
         << "http {\n"
         << "  access_log " << quoted(folder / "access.log") << ";\n"
         << "  client_body_temp_path " << quoted(folder / "client_body") << ";\n"
         << "  proxy_temp_path " << quoted(folder / "proxy") << ";\n"
         << "  fastcgi_temp_path " << quoted(folder / "fastcgi") << ";\n"
         << "  uwsgi_temp_path " << quoted(folder / "uwsgi") << ";\n"
         << "  scgi_temp_path " << quoted(folder / "scgi") << ";\n"
         << "  types { application/json json; text/plain txt; application/zip zip; }\n"
         << "  default_type application/octet-stream;\n"
         << "  sendfile on;\n  keepalive_timeout 60s;\n  keepalive_requests 10000;\n"
         << "  server {\n    listen 127.0.0.1:" << port << ";\n    server_name localhost;\n"
         << "    root " << quoted(root) << ";\n    autoindex off;\n"
         << "    location / { }\n  }\n}\n";
  return config.str();
}

}  // namespace

// Made absolute because nginx resolves a relative root against its prefix, which is the temporary
// folder here, not the test's working directory.
NginxServer::NginxServer(const std::filesystem::path& root) : root_(std::filesystem::absolute(root)) {
  for (int attempt = 0; attempt < start_attempts; ++attempt) {
    int port = FreeLoopbackPort();
    // Only a taken port is retried; an exception from TryStart leaves the constructor at once.
    if (TryStart(port) == Start::PortTaken) continue;
    port_ = port;
    url_ = "http://127.0.0.1:" + std::to_string(port);
    return;
  }
  throw std::runtime_error("nginx found no free port in " + std::to_string(start_attempts) + " attempts");
}

// Defined here, where ChildProcess is a complete type, as deleting it through the unique_ptr
// requires. Members go in reverse order, so the process is destroyed before the folder it writes
// to.
NginxServer::~NginxServer() = default;

std::string NginxServer::ErrorLog() const { return ReadFile(folder_.path() / "error.log"); }

NginxServer::Start NginxServer::TryStart(int port) {
  std::filesystem::path config = folder_.path() / "nginx.conf";
  std::filesystem::path pid_file = folder_.path() / "nginx.pid";
  // A pid file left by an earlier attempt must not count as a sign of this one.
  std::filesystem::remove(pid_file);
  // The stream is a temporary, so the file is flushed and closed before nginx starts to read it.
  std::ofstream(config) << Configuration(folder_.path(), root_, port);
  // The -e option names the log for errors met before the configuration is read, so that ErrorLog
  // covers those too.
  process_ = std::make_unique<ChildProcess>(
      nginx_program,
      std::vector<std::string>{"-p", folder_.path().string(), "-c", config.string(), "-e", (folder_.path() / "error.log").string()},
      ChildProcess::Streams{false, false});

  // nginx writes its pid file only after it has bound its listening socket.
  auto deadline = std::chrono::steady_clock::now() + start_timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!process_->Running()) {
      // Collected before the reset, which destroys the object holding the error output.
      std::string log = ErrorLog() + process_->ErrorOutput();
      process_.reset();
      if (log.find("Address already in use") != std::string::npos) return Start::PortTaken;
      throw std::runtime_error("nginx did not start; its error log:\n" + log);
    }
    // A missing or still empty pid file reads as text without the pid, so polling goes on.
    bool written = ReadFile(pid_file).find(std::to_string(process_->pid())) != std::string::npos;
    // A successful connection alone could come from another program on that port; the pid shows
    // that this nginx got as far as binding.
    if (written && AcceptsConnections(port)) return Start::Running;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  process_.reset();
  throw std::runtime_error("nginx did not accept connections within " + std::to_string(start_timeout.count()) + " s; its error log:\n" +
                           ErrorLog());
}

}  // namespace tilehaven::test
