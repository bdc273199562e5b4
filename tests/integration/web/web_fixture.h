// Fixture for web request tests: an engine under the manual clock, a folder of files to serve,
// and a way to run frames until a request is done.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/web/transfer_pump.h"
#include "platform/web/web_request.h"
#include "support/engine_fixture.h"
#include "support/test_files.h"
#include "support/test_paths.h"

namespace tilehaven::test {

// Crosses several 1 MiB receive buffers and ends in the middle of one.
constexpr std::size_t kPatternSize = 3 * 1024 * 1024 + 4321;

class WebTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    WriteFile(root() / "hello.txt", "hello, tilehaven\n");
    WriteFile(root() / "data/pattern.bin", pattern);
  }

  std::filesystem::path root() const { return folder.path() / "root"; }

  // Frames until the request is done. Between frames the pump services I/O for a moment, as the
  // real loop does while it waits; the wall-clock bound only guards against a hang.
  ::testing::AssertionResult Finish(const std::shared_ptr<WebRequest>& request) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!request->isDone()) {
      if (std::chrono::steady_clock::now() > give_up) {
        return ::testing::AssertionFailure() << request->url() << " did not finish";
      }
      engine->RunFrame();
      if (!request->isDone()) TransferPump::Instance().WaitFor(std::chrono::milliseconds(2));
    }
    return ::testing::AssertionSuccess();
  }

  std::shared_ptr<WebRequest> Sent(std::shared_ptr<WebRequest> request) {
    request->Send();
    return request;
  }

  TemporaryFolder folder;
  std::string pattern = Pattern(kPatternSize);
};

}  // namespace tilehaven::test
