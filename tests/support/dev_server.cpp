// Starting and stopping tilehaven-devserver.
#include "support/dev_server.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "support/child_process.h"
#include "support/test_paths.h"

namespace tilehaven::test {
namespace {

// Generous: a sanitizer build on a loaded machine starts slowly; a healthy start takes milliseconds.
constexpr auto start_timeout = std::chrono::seconds(30);
// Bounds the wait in CloseInputAndWait. Stop does not use it; ChildProcess::Stop has its own
// limit, after which it kills the child.
constexpr auto stop_timeout = std::chrono::seconds(30);
constexpr std::string_view banner = "listening on ";

std::vector<std::string> Arguments(const std::filesystem::path& root, std::vector<std::string> options) {
  std::vector<std::string> arguments;
  if (!root.empty()) arguments = {"--root", root.string()};
  bool has_listen = std::any_of(options.begin(), options.end(), [](const std::string& option) { return option.rfind("--listen", 0) == 0; });
  if (!has_listen) arguments.insert(arguments.end(), {"--listen", "127.0.0.1:0"});
  arguments.insert(arguments.end(), options.begin(), options.end());
  return arguments;
}

}  // namespace

DevServer::DevServer(const std::filesystem::path& root, std::vector<std::string> options)
    : process_(std::make_unique<ChildProcess>(Executable("tilehaven-devserver"), Arguments(root, std::move(options)))) {
  std::optional<std::string> line;
  std::string failure;
  try {
    line = process_->ReadLine(start_timeout);
  } catch (const std::runtime_error& error) {
    failure = error.what();
  }
  if (line && line->rfind(banner, 0) == 0 && line->rfind(':') != std::string::npos) {
    url_ = line->substr(banner.size());
    port_ = std::stoi(url_.substr(url_.rfind(':') + 1));
    return;
  }
  if (failure.empty()) failure = line ? "unexpected first line '" + *line + "'" : "it exited";
  if (!line) failure += " with code " + std::to_string(process_->Wait(stop_timeout));
  // process_ is already a complete member, so throwing here still destroys it, which stops and
  // reaps a child that is running.
  throw std::runtime_error("tilehaven-devserver did not start: " + failure + "; its standard error:\n" + process_->ErrorOutput());
}

// Defined here because the header only declares ChildProcess, and unique_ptr needs the full type
// to delete it.
DevServer::~DevServer() = default;

std::string DevServer::WebSocketUrl(std::string_view target) const {
  std::string scheme = url_.rfind("https://", 0) == 0 ? "wss" : "ws";
  return scheme + url_.substr(url_.find("://")) + std::string(target);
}

pid_t DevServer::pid() const { return process_->pid(); }

int DevServer::Stop(int signal) { return process_->Stop(signal); }

int DevServer::CloseInputAndWait() {
  process_->CloseInput();
  return process_->Wait(stop_timeout);
}

std::string DevServer::ErrorOutput() const { return process_->ErrorOutput(); }

}  // namespace tilehaven::test
