// The request log: one JSON line per request received, for tests to read back.
#pragma once

#include <filesystem>
#include <string>

#include "exchange.h"
#include "unique_fd.h"

namespace tilehaven::devserver {

class RequestLog {
 public:
  // Opens `file` for appending (created if missing); throws std::runtime_error when it cannot.
  explicit RequestLog(const std::filesystem::path& file);

  // Appends {"method","target","path","headers":{lower-case name: value},"body"}; bytes that are
  // not UTF-8 are replaced. Each line goes out in one write, so a reader never sees half a line.
  void Append(const Request& request, const std::string& decoded_path);

 private:
  std::filesystem::path file_;
  UniqueFd fd_;
};

}  // namespace tilehaven::devserver
