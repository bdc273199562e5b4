// The command line of tilehaven-devserver.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fault_rules.h"
#include "listen_address.h"

namespace tilehaven::devserver {

struct ServerOptions {
  std::optional<std::filesystem::path> root;  // served read-only; none: every GET is 404
  ListenAddress listen;
  std::optional<std::filesystem::path> check_version;  // answer of POST .../auth/check_version
  std::optional<std::filesystem::path> request_log;    // one JSON line per request received
  std::vector<FaultRule> faults;                       // in command-line order
  bool game = false;                                   // WebSocket upgrades become game connections
  std::optional<std::filesystem::path> tls_ca_file;    // listen with TLS (wss only); the CA goes here
  std::vector<std::string> tls_hosts;                  // names of the certificate; empty: the defaults
  bool help = false;
};

// A command line that cannot be run; the message names the offending option or value.
class OptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

ServerOptions ParseServerOptions(const std::vector<std::string>& arguments);
const char* UsageText();

}  // namespace tilehaven::devserver
