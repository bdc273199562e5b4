// Decides the reply to each request: the version check, static files and the injected faults.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "exchange.h"
#include "fault_rules.h"
#include "request_log.h"
#include "server_options.h"
#include "static_root.h"

namespace tilehaven::devserver {

class RequestHandler {
 public:
  // Opens the root and the request log; throws std::runtime_error when either fails.
  explicit RequestHandler(const ServerOptions& options);

  // Logs the request and decides everything about its reply before a byte of it is written.
  Reply Handle(const Request& request);

 private:
  Reply Decide(const Request& request, const std::string& path);
  Reply FaultReply(const Request& request, const std::string& path, const std::optional<FaultRule>& status,
                   const std::optional<FaultRule>& body);
  Reply CheckVersion(const Request& request);
  Reply Game(const Request& request);
  Reply StaticFile(const Request& request, const std::string& path);
  void AddBodyFaults(const std::string& path, Reply& reply);

  std::optional<StaticRoot> root_;
  std::optional<std::filesystem::path> check_version_;
  std::optional<RequestLog> log_;
  FaultRules faults_;
  bool game_ = false;
};

}  // namespace tilehaven::devserver
