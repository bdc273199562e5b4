// Reads the dev server's request log: one JSON object per request, in arrival order.
#pragma once

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tilehaven::test {

struct LoggedRequest {
  std::string method;
  std::string path;
  std::string range;  // the "Range" header, empty when none was sent
};

inline std::vector<LoggedRequest> ReadRequestLog(const std::filesystem::path& file) {
  std::vector<LoggedRequest> requests;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    nlohmann::json entry = nlohmann::json::parse(line);
    LoggedRequest request{entry.value("method", ""), entry.value("path", ""), ""};
    if (entry.contains("headers") && entry["headers"].contains("range")) request.range = entry["headers"]["range"];
    requests.push_back(request);
  }
  return requests;
}

// The requests for paths ending in `suffix` (a file name), in order.
inline std::vector<LoggedRequest> RequestsFor(const std::vector<LoggedRequest>& log, const std::string& suffix) {
  std::vector<LoggedRequest> found;
  for (const LoggedRequest& request : log) {
    if (request.path.size() >= suffix.size() && request.path.compare(request.path.size() - suffix.size(), suffix.size(), suffix) == 0) {
      found.push_back(request);
    }
  }
  return found;
}

}  // namespace tilehaven::test
