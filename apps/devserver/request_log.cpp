// Writing the request log.
#include "request_log.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tilehaven::devserver {
namespace {

// Writes each request to the log as one line of JSON, with header names lowered so that spellings
// differing only in ASCII case share a key. The file stays open for the life of the log, and
// Append builds the whole line before writing it.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

nlohmann::json Headers(const HeaderFields& fields) {
  nlohmann::json headers = nlohmann::json::object();
  for (const auto& [name, value] : fields) {
    std::string key = Lower(name);
    // Repeated fields are joined in the order they came: "Accept: a" and "accept: b" become "a,
    // b".
    headers[key] = headers.contains(key) ? headers[key].get<std::string>() + ", " + value : value;
  }
  return headers;
}

}  // namespace

RequestLog::RequestLog(const std::filesystem::path& file)
    : file_(file), fd_(::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {
  if (!fd_.valid()) {
    throw std::runtime_error("--request-log " + file.string() + ": cannot open: " + std::strerror(errno));
  }
}

void RequestLog::Append(const Request& request, const std::string& decoded_path) {
  nlohmann::json line = {
      {"method", request.method},           {"target", request.target}, {"path", decoded_path},
      {"headers", Headers(request.fields)}, {"body", request.body},
  };
  // Bytes that are not valid UTF-8 are replaced, since dump would otherwise throw. Line breaks in
  // a body are escaped, so a request stays on one line.
  std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  ssize_t written = ::write(fd_.get(), text.data(), text.size());
  // A failed write is only reported; the request is still answered.
  if (written != static_cast<ssize_t>(text.size())) {
    std::cerr << "tilehaven-devserver: writing the request log " << file_.string()
              << " failed: " << (written < 0 ? std::strerror(errno) : "short write") << '\n';
  }
}

}  // namespace tilehaven::devserver
