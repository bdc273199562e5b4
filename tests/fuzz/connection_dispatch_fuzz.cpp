// Fuzzes the dispatch step of Connection (WebSocketMsgTool::UnPack and the heartbeat rule) with
// arbitrary binary messages, queued as if the socket had received them.
//
// Input: a sequence of messages, each a length byte and then that many bytes (the last one
// takes what is left); up to 64 messages are used, so that each run stays short. Checked per Update: at most one message leaves the queue;
// one shorter than the 8-byte head reaches no handler; a heartbeat (opcode 3119) reaches no handler and resets the heartbeat timer; any
// other reaches the handler once, in arrival order, with the opcode at offset 4 (little-endian) and every byte after the head as payload.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "diagnostics/LogUtil.h"
#include "net/Connection.h"
#include "net/WebSocketManager.h"
#include "platform/engine.h"
#include "platform/services/app_paths.h"
#include "platform/services/console_log.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Received {
  std::uint32_t opcode;
  Bytes payload;
};

class Recorder final : public OrvoGameLuaFramework::ConnectionHandlers {
 public:
  bool alive() const override { return true; }
  void OnOpen() override {}
  void OnReceivedData(std::uint32_t opcode, const Bytes& payload, OrvoGameLuaFramework::Connection&) override {
    received.push_back({opcode, payload});
  }
  void OnClosed(std::uint16_t, const std::string&) override {}
  void OnError() override {}
  std::vector<Received> received;
};

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "connection_dispatch_fuzz: %s\n", what);
  std::abort();
}

constexpr std::size_t kMostMessages = 64;

std::deque<Bytes> Split(const std::uint8_t* data, std::size_t size) {
  std::deque<Bytes> messages;
  for (std::size_t at = 0; at < size && messages.size() < kMostMessages;) {
    std::size_t length = data[at++];
    if (length > size - at) length = size - at;
    messages.emplace_back(data + at, data + at + length);
    at += length;
  }
  return messages;
}

std::filesystem::path Scratch() {
  static const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("connection_dispatch_fuzz." + std::to_string(getpid()));
  return folder;
}

tilehaven::Engine& TheEngine() {
  static tilehaven::Engine* engine = [] {
    tilehaven::ConsoleLog::SetOutputEnabled(false);
    tilehaven::AppPaths::Set({Scratch() / "data", Scratch() / "builtin", Scratch() / "cache"});
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(Scratch(), ignored);
    });
    return new tilehaven::Engine();
  }();
  return *engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TheEngine();
  std::deque<Bytes> messages = Split(data, size);
  auto connection = std::make_shared<OrvoGameLuaFramework::Connection>("ws://127.0.0.1:1/", "fuzz");
  auto recorder = std::make_shared<Recorder>();
  connection->RegisterFunctions(recorder);
  connection->msgQueue = messages;

  std::size_t handed = 0;
  for (const Bytes& message : messages) {
    connection->disconnect_timer = 5;
    std::size_t queued = connection->msgQueue.size();
    connection->Update();
    if (connection->msgQueue.size() != queued - 1) Broken("an update did not take exactly one message");
    if (message.size() < 8) {
      if (recorder->received.size() != handed) Broken("a message shorter than the head reached the handler");
      continue;
    }
    std::uint32_t opcode = message[4] | message[5] << 8 | message[6] << 16 | static_cast<std::uint32_t>(message[7]) << 24;
    if (opcode == OrvoGameLuaFramework::WebSocketManager::HEARTBEAT_PACKETS) {
      if (recorder->received.size() != handed) Broken("a heartbeat reached the handler");
      if (connection->disconnect_timer != 0) Broken("a heartbeat did not reset the heartbeat timer");
      continue;
    }
    if (recorder->received.size() != handed + 1) Broken("a message did not reach the handler once");
    const Received& got = recorder->received[handed++];
    if (got.opcode != opcode) Broken("the opcode is not the one at offset 4");
    if (got.payload != Bytes(message.begin() + 8, message.end())) Broken("the payload is not every byte after the head");
  }
  connection->Update();
  if (recorder->received.size() != handed) Broken("an empty queue handed something on");

  // Short messages leave file-log records; start a new file now and then so the disk stays free.
  static unsigned runs = 0;
  if (++runs % 4096 == 0) {
    OrvoGameLuaFramework::LogUtil::ResetForTests();
    std::error_code ignored;
    std::filesystem::remove_all(Scratch() / "cache", ignored);
  }
  return 0;
}
