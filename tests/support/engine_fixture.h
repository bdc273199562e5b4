// A GoogleTest fixture with a fresh engine under the manual clock and clean process state.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/process_reset.h"
#include "platform/services/console_log.h"

namespace tilehaven::test {

// Gives each test a new engine and a record of what the console log reports. SetUp resets the
// process state, subscribes a callback that copies messages into `logged`, and only then builds
// the engine, so messages from its construction can be recorded too.
struct LoggedMessage {
  std::string condition;
  std::string stackTrace;
  LogType type;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    ConsoleLog::SetOutputEnabled(false);
    ConsoleLog::Subscribe([this](const std::string& condition, const std::string& trace, LogType type) {
      logged.push_back({condition, trace, type});
    });
    engine = std::make_unique<Engine>();
  }
  void TearDown() override {
    // The engine goes before the reset, so its destructor still runs against the process state it
    // was using.
    engine.reset();
    ResetProcessState();
  }

  void Frames(int count) {
    for (int i = 0; i < count; ++i) engine->RunFrame();
  }
  std::vector<LoggedMessage> Exceptions() const {
    std::vector<LoggedMessage> result;
    for (const auto& message : logged) {
      if (message.type == LogType::Exception) result.push_back(message);
    }
    return result;
  }

  std::unique_ptr<Engine> engine;
  std::vector<LoggedMessage> logged;
};

}  // namespace tilehaven::test
